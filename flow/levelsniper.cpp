/*
 * Reads the unlocked count once at start and gives that same copy to hide_locks and later to
 * select, so the locks and the choice go by one number. SelectLevelNow reloads the scene, after
 * which the count is read afresh.
 */
#include "flow/levelsniper.hpp"

#include "engine/Runtime.hpp"

void levelsniper::on_start() {
    temp = store().get_int("TruckLevelNumsniper");
    level_selection::hide_locks(Locks, temp);
}

void levelsniper::SelectLevel(int id) { select(id, temp, "TruckLevelIDsniper", "oyun"); }

void levelsniper::SelectLevelNow() { level_selection::reload_current_scene(*this); }

void levelsniper::describe(engine::Schema<levelsniper>& s) {
    describe_fields(s, "temp", &levelsniper::temp);
    s.handler("SelectLevel", &levelsniper::SelectLevel)
        .handler("SelectLevelNow", &levelsniper::SelectLevelNow);
}

CURBSIDE_COMPONENT(levelsniper)
