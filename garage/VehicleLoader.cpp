#include "garage/VehicleLoader.hpp"

#include "engine/Runtime.hpp"

void VehicleLoader::on_create() {
    if (runtime().find_with_tag("Player")) return;
    int id = store().get_int("TruckID");
    int s = store().get_int("sehir");
    // A level without a vehicle cannot be played: an unknown selection drives vehicle 0,
    // an unknown spawn index starts at the first point.
    if (id < 0 || id >= static_cast<int>(Vehicle.size())) {
        log().error("TruckID " + std::to_string(id) + " is not in the spawner's list of " +
                    std::to_string(Vehicle.size()) + " vehicles; spawning vehicle 0");
        id = 0;
    }
    if (s < 0 || s >= static_cast<int>(Spawnyerler.size())) s = 0;
    if (Vehicle.empty() || Spawnyerler.empty() || !Spawnyerler[s]) {
        log().error("The vehicle spawner has no vehicles or no spawn point; no vehicle is placed");
        return;
    }
    auto* at = Spawnyerler[s].get();
    runtime().instantiate(Vehicle[id], at->position(), at->rotation());
}

void VehicleLoader::describe(engine::Schema<VehicleLoader>& s) {
    s.field("Spawnyerler", &VehicleLoader::Spawnyerler).field("Vehicle", &VehicleLoader::Vehicle);
}
CURBSIDE_COMPONENT(VehicleLoader)
