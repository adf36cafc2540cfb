/*
 * Raises both saved level numbers by one before it reloads the active scene, so the reload finds
 * the new values.
 */
#include "monetisation/levelodulpara.hpp"

void levelodulpara::describe(engine::Schema<levelodulpara>& s) {
    describe_shape(s);
    describe_handlers(s);
}

void levelodulpara::grant() {
    store().set_int("TruckLevelNum", store().get_int("TruckLevelNum") + 1);
    store().set_int("TruckLevelID", store().get_int("TruckLevelID") + 1);
    runtime().load_scene(runtime().active_scene());
}

CURBSIDE_COMPONENT(levelodulpara)
