/*
 * Turns one wheel's slip into its effects: on_start settles which truck the wheel belongs to, and
 * on_frame reads that truck's slip for wheelIndex and drives trail, smoke and slide report from
 * the same result.
 */
#include "sdk/WheelSkid.hpp"

#include <cmath>

#include "engine/Runtime.hpp"

namespace {
// Sideways slip of the tyre above which it leaves a mark.
constexpr float kSkidSlip = 0.14f;
}  // namespace

void WheelSkid::describe(engine::Schema<WheelSkid>& s) {
    s.field("vehicle", &WheelSkid::vehicle)
        .field("wheelIndex", &WheelSkid::wheelIndex)
        .field("skidTrail", &WheelSkid::skidTrail)
        .field("smoke", &WheelSkid::smoke)
        .field("manager", &WheelSkid::manager)
        .field("isSkidding", &WheelSkid::isSkidding);
}
CURBSIDE_COMPONENT(WheelSkid)

void WheelSkid::on_start() {
    if (vehicle) return;
    // The search begins at the parent and stops at the nearest TruckController above; one on the
    // wheel's own object is not considered.
    for (engine::SceneObject* o = object().parent(); o; o = o->parent())
        if (auto* t = o->get<TruckController>()) {
            vehicle = engine::Ref<TruckController>(t);
            return;
        }
}

void WheelSkid::on_frame() {
    TruckController* truck = vehicle.get();
    if (!truck) return;
    // Slip is signed, so its size is compared: -0.2 slides just as 0.2 does, while 0.1 does not.
    bool sliding = std::fabs(truck->wheel_slip(wheelIndex)) > kSkidSlip;
    engine::set_active(skidTrail, sliding);
    if (auto* p = smoke.get()) p->emitting = sliding;
    sdk::report_slide(manager.get(), isSkidding, sliding, truck->currentSpeed);
}
