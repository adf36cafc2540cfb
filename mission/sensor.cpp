/*
 * Activates the fail object when a contact tagged "sensor" leaves, then writes a log line.
 */
#include "mission/sensor.hpp"

#include "engine/Log.hpp"

void sensor::describe(engine::Schema<sensor>& s) { s.field("fail", &sensor::fail); }

void sensor::on_trigger_exit(const engine::Contact& c) {
    if (c.other_tag() != "sensor") return;
    engine::set_active(fail, true);
    log().info("asdasda");
}

CURBSIDE_COMPONENT(sensor)
