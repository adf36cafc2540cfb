// LevelLoaderUcak: the loader of the plane mode scene "ucak". On start it switches off every level
// and switches on the one stored under "TruckLevelIDucak"; an index past the list leaves none on.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelLoaderUcak : public ModeLevelLoader {
  public:
    void on_start() override;
    static void describe(engine::Schema<LevelLoaderUcak>& s) { describe_fields(s); }
};
