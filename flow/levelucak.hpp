// levelucak: the plane mission selection screen. Levels below "TruckLevelNumucak" are
// unlocked; choosing one shows its mission text on the loading screen, stores it as
// "TruckLevelIDucak" and loads "ucak".
#pragma once
#include "flow/LevelSelection.hpp"

class levelucak : public MissionSelectScreen {
  public:
    int tempx = 0;  // unlocked count, read at start

    void SelectLevel(int id);
    void SelectLevelNow();
    void on_start() override;
    static void describe(engine::Schema<levelucak>& s);
};
