#include "mission/CityMissionLoader.hpp"

#include "engine/Runtime.hpp"

void CityMissionLoader::describe(engine::Schema<CityMissionLoader>& s) {
    s.field("Missions", &CityMissionLoader::Missions);
}

void CityMissionLoader::on_start() {
    for (const auto& mission : Missions) engine::set_active(mission, false);
    const int index = store().get_int("arabalevelID");
    if (index >= 0 && index < static_cast<int>(Missions.size()))
        engine::set_active(Missions[index], true);
}

CURBSIDE_COMPONENT(CityMissionLoader)
