/*
 * Enables the gate's animator before playing its clip, but plays the cones' clip before enabling
 * theirs; an unset reference is skipped.
 */
#include "mission/kapi.hpp"

void kapi::describe(engine::Schema<kapi>& s) {
    s.field("kapis", &kapi::kapis).field("duba", &kapi::duba);
}

void kapi::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() != "koruma") return;
    if (auto* gate = kapis.get()) {
        gate->set_enabled(true);
        gate->play("ac");
    }
    if (auto* cones = duba.get()) {
        cones->play("duba");
        cones->set_enabled(true);
    }
}

CURBSIDE_COMPONENT(kapi)
