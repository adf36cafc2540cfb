/*
 * Carries a chosen plane level in tempID between two handlers: SelectLevel checks it against the
 * unlocked count and starts a load, SelectLevelNow saves it and reloads the current scene.
 */
#include "flow/LevelSelectUcak.hpp"

#include "engine/Runtime.hpp"

void LevelSelectUcak::on_start() { read_count_and_unlock("TruckLevelNumiducak"); }

void LevelSelectUcak::SelectLevel(int id) {
    log().info("asdasdasdad");
    if (id >= temp) return;
    tempID = id;
    level_selection::load_behind_loading_screen(*this, "ucak");
}

void LevelSelectUcak::SelectLevelNow() {
    engine::set_active(loading, true);
    // Saved ahead of the reload, so the reloaded scene reads the new index.
    store().set_int("TruckLevelIDucak", tempID);
    level_selection::reload_current_scene(*this);
}

void LevelSelectUcak::describe(engine::Schema<LevelSelectUcak>& s) {
    describe_fields(s);
    s.handler("SelectLevel", &LevelSelectUcak::SelectLevel)
        .handler("SelectLevelNow", &LevelSelectUcak::SelectLevelNow);
}

CURBSIDE_COMPONENT(LevelSelectUcak)
