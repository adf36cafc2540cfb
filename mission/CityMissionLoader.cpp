/*
 * Turns one stored index into either a mission or free driving when the scene starts.
 */
#include "mission/CityMissionLoader.hpp"

#include "engine/Runtime.hpp"

void CityMissionLoader::describe(engine::Schema<CityMissionLoader>& s) {
    s.field("Missions", &CityMissionLoader::Missions)
        .field("freeDrive", &CityMissionLoader::freeDrive);
}

void CityMissionLoader::on_start() {
    for (const auto& mission : Missions) engine::set_active(mission, false);
    const int index = store().get_int("arabalevelID");
    // With 5 missions, 0 to 4 choose one; -1 or 5 means free driving.
    const bool chosen = index >= 0 && index < static_cast<int>(Missions.size());
    if (chosen) engine::set_active(Missions[index], true);
    engine::set_active(freeDrive, !chosen);
}

CURBSIDE_COMPONENT(CityMissionLoader)
