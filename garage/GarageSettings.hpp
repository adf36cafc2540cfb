// Keeps a camera rig switched off while the garage scene is loaded.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class GarageSettings : public engine::Component {
  public:
    std::string garageSceneName = "Garage";
    engine::ObjectRef cameraParent;

    void on_start() override;
    static void describe(engine::Schema<GarageSettings>& s);
};
