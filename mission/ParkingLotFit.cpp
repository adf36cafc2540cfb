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
    scale = std::max(1.f, body->size.z / referenceLength);
    if (scale == 1) return;
    const float wider = std::max(1.f, body->size.x / referenceWidth);
    const engine::Vec3 centre = object().position();
    auto fit = [&](engine::SceneObject& o) {
        engine::Vec3 p = o.position();
        engine::Vec3 away = (p - centre) * scale;
        o.set_position({centre.x + away.x, p.y, centre.z + away.z});
    };
    for (const auto& container : lot) {
        engine::SceneObject* c = container.get();
        if (!c) continue;
        for (const auto& child : c->children()) {
            fit(*child);
            auto* box = child->get<engine::BoxCollider>();
            if (!box) continue;
            if (child->tag == "Wall") {
                // Along its length only: a longer kerb, not a thicker one.
                (box->size.x >= box->size.z ? box->size.x : box->size.z) *= scale;
            } else if (child->tag == "Car") {
                // Parked vehicles of the player's size, their lights on their corners.
                box->size.x *= wider;
                box->size.z *= scale;
                for (const auto& part : child->children())
                    part->local_position = {part->local_position.x * wider, part->local_position.y,
                                            part->local_position.z * scale};
            }
        }
    }
    fit(*vehicle);
}

CURBSIDE_COMPONENT(ParkingLotFit)
