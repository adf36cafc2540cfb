// LevelSelectSniper: the second sniper selection screen. Its count key
// "TruckLevelNumidsniper" is written by nothing, so every level stays locked unless a save
// sets it.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelSelectSniper : public LevelSelectScreen {
  public:
    void SelectLevel(int id);
    void SelectLevelNow();
    void on_start() override;
    static void describe(engine::Schema<LevelSelectSniper>& s);
};
