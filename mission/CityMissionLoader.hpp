// The city's mission loader: the city grid of the menu stores the chosen mission under
// "arabalevelID" and loads "sehir"; on start this switches every mission off and the chosen
// one on. An index outside the list is free driving: no mission, only `freeDrive` (its own
// bar with the way back to the menu) is shown.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class CityMissionLoader : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Missions;  // one per grid button, in index order
    engine::ObjectRef freeDrive;              // shown while no mission is chosen

    void on_start() override;
    static void describe(engine::Schema<CityMissionLoader>& s);
};
