/*
 * Decides once, at start, by searching for garageSceneName inside the active scene's name, so with
 * "Garage" a scene called "Garage2" counts too.
 */
#include "garage/GarageSettings.hpp"

#include "engine/Runtime.hpp"

void GarageSettings::on_start() {
    bool in_garage = runtime().active_scene().find(garageSceneName) != std::string::npos;
    engine::set_active(cameraParent, !in_garage);
}

void GarageSettings::describe(engine::Schema<GarageSettings>& s) {
    s.field("garageSceneName", &GarageSettings::garageSceneName)
        .field("cameraParent", &GarageSettings::cameraParent);
}
CURBSIDE_COMPONENT(GarageSettings)
