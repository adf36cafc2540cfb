// LevelSelect: the car mission selection screen. Levels below "TruckLevelNum" are unlocked;
// choosing one stores it as "TruckLevelID" and loads "gorev" behind the loading screen.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelSelect : public LevelSelectScreen {
  public:
    void SelectLevel(int id);
    void SelectLevelNow();
    void on_start() override;
    static void describe(engine::Schema<LevelSelect>& s);
};
