/*
 * Copies the plane mode's unlocked count from the store at start, logs it, and uses the copy for
 * both the locks and select. A count raised later is picked up when the scene starts again, as
 * after SelectLevelNow.
 */
#include "flow/levelucak.hpp"

#include <string>

#include "engine/Runtime.hpp"

void levelucak::on_start() {
    tempx = store().get_int("TruckLevelNumucak");
    log().info("LEVEL UCAK SAYİSİ SUAN" + std::to_string(tempx));
    level_selection::hide_locks(Locks, tempx);
}

void levelucak::SelectLevel(int id) { select(id, tempx, "TruckLevelIDucak", "ucak"); }

void levelucak::SelectLevelNow() { level_selection::reload_current_scene(*this); }

void levelucak::describe(engine::Schema<levelucak>& s) {
    describe_fields(s, "tempx", &levelucak::tempx);
    s.handler("SelectLevel", &levelucak::SelectLevel)
        .handler("SelectLevelNow", &levelucak::SelectLevelNow);
}

CURBSIDE_COMPONENT(levelucak)
