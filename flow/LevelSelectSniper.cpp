/*
 * Reads the unlocked count at start, hides that many locks, and loads the sniper scene for a
 * chosen id below the count.
 */
#include "flow/LevelSelectSniper.hpp"

#include <string>

#include "engine/Runtime.hpp"

void LevelSelectSniper::on_start() {
    temp = store().get_int("TruckLevelNumidsniper");
    log().info("sayi" + std::to_string(temp));
    for (int i = 0; i <= temp; ++i) log().info("demo");
    level_selection::hide_locks(Locks, temp);
}

void LevelSelectSniper::SelectLevel(int id) {
    // temp is a count, not the highest id: with temp 4, id 3 passes and id 4 returns.
    if (id >= temp) return;
    tempID = id;
    log().info("asdasdasdad");
    level_selection::load_behind_loading_screen(*this, "oyun");
    // The switch comes frames later, so the mode scene still starts on this index.
    store().set_int("TruckLevelIDsniper", tempID);
}

void LevelSelectSniper::SelectLevelNow() {
    // The reload waits for the end of the frame, so this object is switched on before it.
    engine::set_active(loading, true);
    level_selection::reload_current_scene(*this);
}

void LevelSelectSniper::describe(engine::Schema<LevelSelectSniper>& s) {
    describe_fields(s);
    s.handler("SelectLevel", &LevelSelectSniper::SelectLevel)
        .handler("SelectLevelNow", &LevelSelectSniper::SelectLevelNow);
}

CURBSIDE_COMPONENT(LevelSelectSniper)
