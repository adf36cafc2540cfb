/*
 * Switches the `polisler` object on when a collider tagged "engel" enters the trigger.
 */
#include "mission/aktif.hpp"

void aktif::describe(engine::Schema<aktif>& s) { s.field("polisler", &aktif::polisler); }

void aktif::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() == "engel") engine::set_active(polisler, true);
}

CURBSIDE_COMPONENT(aktif)
