/*
 * Gates the car levels by the unlocked count read at start, and saves an accepted choice before
 * requesting the load, so the mode scene finds it.
 */
#include "flow/LevelSelect.hpp"

#include "engine/Runtime.hpp"

void LevelSelect::on_start() { read_count_and_unlock("TruckLevelNum"); }

void LevelSelect::SelectLevel(int id) {
    // With temp 3, ids 0 to 2 pass.
    if (id >= temp) return;  // a locked level
    tempID = id;
    store().set_int("TruckLevelID", id);
    level_selection::load_behind_loading_screen(*this, "gorev");
}

void LevelSelect::SelectLevelNow() { level_selection::reload_current_scene(*this); }

void LevelSelect::describe(engine::Schema<LevelSelect>& s) {
    describe_fields(s);
    s.handler("SelectLevel", &LevelSelect::SelectLevel)
        .handler("SelectLevelNow", &LevelSelect::SelectLevelNow);
}

CURBSIDE_COMPONENT(LevelSelect)
