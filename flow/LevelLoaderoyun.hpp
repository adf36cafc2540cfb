// LevelLoaderoyun: the loader of the sniper mode scene "oyun". On start it switches off every level
// and switches on the one stored under "TruckLevelIDsniper"; an index past the list leaves none on.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelLoaderoyun : public ModeLevelLoader {
  public:
    void on_start() override;
    static void describe(engine::Schema<LevelLoaderoyun>& s) { describe_fields(s); }
};
