// levelsniper: the sniper mission selection screen. Levels below "TruckLevelNumsniper" are
// unlocked; choosing one shows its mission text on the loading screen, stores it as
// "TruckLevelIDsniper" and loads "oyun".
#pragma once
#include "flow/LevelSelection.hpp"

class levelsniper : public MissionSelectScreen {
  public:
    int temp = 0;  // unlocked count, read at start

    void SelectLevel(int id);
    void SelectLevelNow();
    void on_start() override;
    static void describe(engine::Schema<levelsniper>& s);
};
