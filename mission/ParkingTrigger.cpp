#include "mission/ParkingTrigger.hpp"

void ParkingTrigger::describe(engine::Schema<ParkingTrigger>& s) {
    s.field("bekle", &ParkingTrigger::bekle).field("finish", &ParkingTrigger::finish);
}

void ParkingTrigger::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() != "Player") return;
    engine::set_active(bekle, true);
    // Every entry finishes on its own clock; leaving the zone cancels none of them.
    start_sequence("geciktir", geciktir());
}

engine::Sequence ParkingTrigger::geciktir() {
    co_await engine::seconds(3);
    engine::set_active(bekle, false);
    engine::set_active(finish, true);
}

CURBSIDE_COMPONENT(ParkingTrigger)
