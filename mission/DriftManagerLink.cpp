/*
 * Finds the player's vehicle by tag and writes the manager into whichever reporting components it
 * carries, retrying on later frames until both manager and vehicle exist.
 */
#include "mission/DriftManagerLink.hpp"

#include "engine/Runtime.hpp"
#include "mission/DriftCollision.hpp"
#include "sdk/VehicleController.hpp"
#include "sdk/WheelSkid.hpp"

void DriftManagerLink::describe(engine::Schema<DriftManagerLink>& s) {
    s.field("manager", &DriftManagerLink::manager).field("linked", &DriftManagerLink::linked);
}
CURBSIDE_COMPONENT(DriftManagerLink)

void DriftManagerLink::link() {
    DriftManager* m = manager.get();
    engine::SceneObject* vehicle = runtime().find_with_tag("Player");
    // Returning with linked still false is what makes on_frame try again.
    if (!m || !vehicle) return;
    if (auto* vc = vehicle->get<VehicleController>())
        vc->driftManager = engine::Ref<sdk::DriftReport>(m);
    if (auto* wall = vehicle->get<DriftCollision>()) wall->manager = engine::Ref<DriftManager>(m);
    // A kit truck reports through its skid-mark wheels instead.
    std::vector<WheelSkid*> wheels;
    vehicle->get_all_in_children(wheels);
    for (WheelSkid* w : wheels) w->manager = engine::Ref<sdk::DriftReport>(m);
    // Without a "DriftSpot" the manager keeps the raycastSpot it had.
    if (engine::SceneObject* spot = vehicle->find("DriftSpot")) m->raycastSpot = spot;
    linked = true;
}
