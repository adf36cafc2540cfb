/*
 * Sets the time scale to 0 and activates the finish object when a "Player" contact enters.
 */
#include "mission/parket.hpp"

#include "engine/Runtime.hpp"

void parket::describe(engine::Schema<parket>& s) { s.field("finish", &parket::finish); }

void parket::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() != "Player") return;
    runtime().set_time_scale(0);
    engine::set_active(finish, true);
}

CURBSIDE_COMPONENT(parket)
