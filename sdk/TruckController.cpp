/*
 * Derives a gear, engine revolutions and a sound pitch from the motion and pedal inputs the base
 * controller holds, once per frame; none of the results feed back into the driving.
 */
#include "sdk/TruckController.hpp"

#include <algorithm>
#include <cmath>

void TruckController::describe(engine::Schema<TruckController>& s) {
    VehicleController::describe_controller(s);
    s.field("engineSound", &TruckController::engineSound)
        .field("minPitch", &TruckController::minPitch)
        .field("maxPitch", &TruckController::maxPitch)
        .field("idleRPM", &TruckController::idleRPM)
        .field("maxRPM", &TruckController::maxRPM)
        .field("gears", &TruckController::gears)
        .field("currentSpeed", &TruckController::currentSpeed)
        .field("engineRPM", &TruckController::engineRPM)
        .field("currentGear", &TruckController::currentGear);
}
CURBSIDE_COMPONENT(TruckController)

void TruckController::on_start() {
    VehicleController::on_start();
    engineRPM = idleRPM;
    if (auto* a = engineSound.get()) {
        a->loop = true;
        a->pitch = minPitch;
        a->play();
    }
}

void TruckController::on_frame() {
    VehicleController::on_frame();
    // Must follow the base frame step, which has just refreshed `speed`.
    currentSpeed = speed;
    // Each gear covers an equal share of the top speed; the revolutions climb through it and
    // drop back at the shift. Pressing the gas at a standstill revs the engine a little.
    const int n = std::max(gears, 1);
    // The floor of 1 keeps the divisions below finite. With topSpeed 90 and 6 gears a band is 15:
    // at 40 the gear is 2, the share 0.67 and the default revolutions about 2157.
    const float band = std::max(topSpeed / n, 1.f);
    const float along = std::fabs(forward_speed());
    // Beyond the top speed the last gear stays in and its share is held at 1.
    currentGear = std::min(n - 1, static_cast<int>(along / band));
    float share = std::clamp((along - currentGear * band) / band, 0.f, 1.f);
    float load = std::max(throttleInput, brakeInput) * 0.25f;
    float rise = along < 1 ? load : 0.3f + 0.7f * share;
    engineRPM = idleRPM + (maxRPM - idleRPM) * std::clamp(rise, 0.f, 1.f);
    if (auto* a = engineSound.get())
        a->pitch = minPitch + (maxPitch - minPitch) * (engineRPM - idleRPM) / (maxRPM - idleRPM);
}
