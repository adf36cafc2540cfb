// In a level: creates the selected vehicle at the level's spawn point, unless the level
// brings a vehicle tagged "Player" of its own.
#pragma once
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class VehicleLoader : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Spawnyerler;  // spawn points; "sehir" picks one
    std::vector<engine::TemplateRef> Vehicle;    // by vehicle number, in the garage's order

    void on_create() override;
    static void describe(engine::Schema<VehicleLoader>& s);
};
