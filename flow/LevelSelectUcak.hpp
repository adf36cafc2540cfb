// LevelSelectUcak: the second plane selection screen. Its count key "TruckLevelNumiducak" is
// written by nothing, so every level stays locked unless a save sets it. A chosen level is
// kept in tempID; the index key is written only by SelectLevelNow.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelSelectUcak : public LevelSelectScreen {
  public:
    void SelectLevel(int id);
    void SelectLevelNow();
    void on_start() override;
    static void describe(engine::Schema<LevelSelectUcak>& s);
};
