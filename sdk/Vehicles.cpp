/*
 * Keeps the package-wide driving settings and folds keys and on-screen controls into one
 * DriveInput. A runtime carries its package as a service, created on the first request if nothing
 * was installed before. The setters ignore an index outside their range, which is what lets the
 * preset lookup index its list unchecked. player_input only reads the stored touch state, so fresh
 * on-screen values must be written before it is called. The scripted variant notes a settings call
 * and then applies it like the plain package.
 */
#include "sdk/Vehicles.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Input.hpp"
#include "engine/Runtime.hpp"
#include "engine/Store.hpp"

namespace sdk {

namespace {

// The tilt that steers fully is 1 / accelSensibility g; the settings' first-run value.
constexpr float kDefaultTiltSensitivity = 10;

// Compares sizes but returns the signed value; on a tie the first argument wins, so stronger(-1,
// 1) is -1.
float stronger(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

}  // namespace

Vehicles& Vehicles::of(engine::Runtime& rt) {
    if (auto* v = rt.service<Vehicles>()) return *v;
    auto v = std::make_shared<VehiclePackage>();
    rt.set_service<Vehicles>(v);
    return *v;
}

VehiclePackage::VehiclePackage() {
    //              name         front rear  steer speed handbrake counter traction
    presets_.push_back({"Standard", 1.0f, 1.0f, 1.0f, 1.0f, 0.35f, 0.0f, 0.85f});
    presets_.push_back({"Comfort", 1.05f, 1.1f, 0.9f, 0.8f, 0.45f, 0.2f, 0.7f});
    // Drift handling: the rear lets go first, the engine may spin the rear tyres, and the
    // steering helps to hold the angle.
    presets_.push_back({"Drift", 1.0f, 0.72f, 1.1f, 1.4f, 0.25f, 0.5f, 1.6f});
    presets_.push_back({"Sport", 1.1f, 1.05f, 1.0f, 1.3f, 0.35f, 0.0f, 0.95f});
}

void VehiclePackage::set_mobile_controller(int index) {
    if (index < 0 || index > 3) return;
    control_ = static_cast<ControlType>(index);
}

void VehiclePackage::set_behavior(int index) {
    if (index < 0 || index >= static_cast<int>(presets_.size())) return;
    behavior_ = index;
}

DriveInput VehiclePackage::player_input(const engine::Input& keys,
                                        const engine::Store& store) const {
    DriveInput in;
    auto held = [&keys](const char* a, const char* b) { return keys.held(a) || keys.held(b); };
    in.throttle = held("Up", "W") ? 1.f : 0.f;
    in.brake = held("Down", "S") ? 1.f : 0.f;
    in.steer = (held("Right", "D") ? 1.f : 0.f) - (held("Left", "A") ? 1.f : 0.f);
    in.handbrake = keys.held("Space");

    const TouchControls& t = touch_;
    float touch_steer = 0;
    float touch_throttle = t.gas ? 1.f : 0.f;
    float touch_brake = t.brake ? 1.f : 0.f;
    switch (control_) {
        case ControlType::Buttons:
            touch_steer = (t.right ? 1.f : 0.f) - (t.left ? 1.f : 0.f);
            break;
        // Zero or negative sensitivity falls back to the default of 10, where a tilt of 0.05
        // steers 0.5 and 0.1 or more steers fully.
        case ControlType::Tilt: {
            float sensitivity = store.get_float("accelSensibility");
            if (sensitivity <= 0) sensitivity = kDefaultTiltSensitivity;
            touch_steer = std::clamp(t.tilt * sensitivity, -1.f, 1.f);
            break;
        }
        case ControlType::SteeringWheel:
            touch_steer = std::clamp(t.wheel, -1.f, 1.f);
            break;
        // One axis serves both pedals: joystickY -0.6 gives brake 0.6 and no throttle, and a
        // pressed pedal button still wins through the max.
        case ControlType::Joystick:
            touch_steer = std::clamp(t.joystickX, -1.f, 1.f);
            touch_throttle = std::max(touch_throttle, std::clamp(t.joystickY, 0.f, 1.f));
            touch_brake = std::max(touch_brake, std::clamp(-t.joystickY, 0.f, 1.f));
            break;
    }
    in.throttle = std::max(in.throttle, touch_throttle);
    in.brake = std::max(in.brake, touch_brake);
    in.steer = stronger(in.steer, touch_steer);
    in.handbrake = in.handbrake || t.handbrake;
    return in;
}

// Recorded before the range check, so an index that changes nothing still appears in calls.
void ScriptedVehicles::set_mobile_controller(int index) {
    calls.push_back("SetMobileController " + std::to_string(index));
    VehiclePackage::set_mobile_controller(index);
}

void ScriptedVehicles::set_behavior(int index) {
    calls.push_back("SetBehavior " + std::to_string(index));
    VehiclePackage::set_behavior(index);
}

}  // namespace sdk
