#include "mission/durdur.hpp"

#include "engine/Runtime.hpp"

void durdur::describe(engine::Schema<durdur>& s) {
    s.field("araclar", &durdur::araclar)
        .field("arabalar", &durdur::arabalar)
        .field("kapi", &durdur::kapi)
        .field("baskan", &durdur::baskan);
}

void durdur::on_trigger_stay(const engine::Contact& c) {
    if (c.other_tag() != "engel") return;
    // One per physics step while the vehicle is inside; their steps repeat the same switches.
    start_sequence("gecikme", gecikme());
    for (int i = 0; i < kConvoySize; ++i) {
        if (i < static_cast<int>(arabalar.size()))
            if (auto* controller = arabalar[i].get()) controller->set_enabled(false);
        if (i < static_cast<int>(araclar.size()))
            if (auto* body = araclar[i].get()) {
                body->set_kinematic(true);
                // A kinematic body would glide on at its last velocity.
                body->set_velocity({});
            }
    }
}

engine::Sequence durdur::gecikme() {
    co_await engine::seconds(3);
    if (auto* gate = kapi.get()) gate->set_enabled(true);
    co_await engine::seconds(0.3);
    engine::set_active(baskan, true);
}

CURBSIDE_COMPONENT(durdur)
