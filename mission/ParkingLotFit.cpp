/*
 * Scales a parking level once at start. One factor, vehicle length over reference length, moves
 * the children of the lot containers away from this object on the ground plane, and colliders
 * tagged "Wall" or "Car" are resized to match. The tagged vehicle has to exist when on_start runs;
 * otherwise the lot stays as drawn.
 */
#include "mission/ParkingLotFit.hpp"

#include <algorithm>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"

void ParkingLotFit::describe(engine::Schema<ParkingLotFit>& s) {
    s.field("referenceLength", &ParkingLotFit::referenceLength)
        .field("referenceWidth", &ParkingLotFit::referenceWidth)
        .field("lot", &ParkingLotFit::lot)
        .field("scale", &ParkingLotFit::scale);
}

void ParkingLotFit::on_start() {
    engine::SceneObject* vehicle = runtime().find_with_tag("Player");
    auto* body = vehicle ? vehicle->get<engine::BoxCollider>() : nullptr;
    if (!body || referenceLength <= 0 || referenceWidth <= 0) return;
    // A vehicle 6.3 long against 4.2 gives 1.5: something 10 from the spot moves to 15. The floor
    // of 1 keeps a shorter vehicle from shrinking the lot.
    scale = std::max(1.f, body->size().z / referenceLength);
    if (scale == 1) return;
    const float wider = std::max(1.f, body->size().x / referenceWidth);
    const engine::Vec3 centre = object().position();
    auto fit = [&](engine::SceneObject& o) {
        engine::Vec3 p = o.position();
        engine::Vec3 away = (p - centre) * scale;
        // The height is kept, so nothing is lifted or sunk.
        o.set_position({centre.x + away.x, p.y, centre.z + away.z});
    };
    for (const auto& container : lot) {
        engine::SceneObject* c = container.get();
        if (!c) continue;
        for (const auto& child : c->children()) {
            fit(*child);
            auto* box = child->get<engine::BoxCollider>();
            if (!box) continue;
            engine::Vec3 size = box->size();
            if (child->tag() == "Wall") {
                // Along its length only: a longer kerb, not a thicker one.
                (size.x >= size.z ? size.x : size.z) *= scale;
                box->set_size(size);
            } else if (child->tag() == "Car") {
                // Parked vehicles of the player's size, their lights on their corners.
                box->set_size({size.x * wider, size.y, size.z * scale});
                for (const auto& part : child->children()) {
                    engine::Vec3 at = part->local_position();
                    part->set_local_position({at.x * wider, at.y, at.z * scale});
                }
            }
        }
    }
    // Moved by the same rule, the vehicle keeps its place relative to the lot.
    fit(*vehicle);
}

CURBSIDE_COMPONENT(ParkingLotFit)
