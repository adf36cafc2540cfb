// LevelLoader: the loader of the car mode scene "gorev". On start it switches off every level
// and switches on the one stored under "TruckLevelID"; an index past the list leaves none on.
#pragma once
#include "flow/LevelSelection.hpp"

class LevelLoader : public ModeLevelLoader {
  public:
    void on_start() override;
    static void describe(engine::Schema<LevelLoader>& s) { describe_fields(s); }
};
