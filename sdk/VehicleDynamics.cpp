#include "sdk/VehicleDynamics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

constexpr float kGravity = 9.81f;
// Slip at which a tyre's cornering force reaches its grip: below it the tyre grips and the
// force grows with the slip; beyond it the tyre slides at its grip.
constexpr float kPeakSlip = 0.12f;
// Below this speed (m/s) slip is measured against it, so a creeping car does not twitch.
constexpr float kSlipSpeedFloor = 3;
// Forward speed (m/s) under which a held pedal changes between forward and reverse.
constexpr float kStandstill = 0.2f;
// Part of the top speed over which the engine's force fades to nothing.
constexpr float kGovernorBand = 0.04f;
// With the gas released the engine holds the car back with this share of its weight.
constexpr float kEngineBraking = 0.03f;

float sign(float v) { return v < 0 ? -1.f : 1.f; }

// A force that opposes a motion at most as hard as it takes to stop it within the step.
float resist(float force, float velocity, float mass, float dt) {
    float stop = mass * std::fabs(velocity) / dt;
    return -sign(velocity) * std::min(force, stop);
}

}  // namespace

float steer_limit(const VehicleSpec& spec, float speed) {
    float t = spec.topSpeed > 0 ? std::clamp(std::fabs(speed) / spec.topSpeed, 0.f, 1.f) : 0.f;
    // Narrows fastest at town speeds, where a full lock would throw the car off the road.
    t = std::sqrt(t);
    return spec.maxSteer + (spec.highSpeedSteer - spec.maxSteer) * t;
}

void drive_step(b2Body& body, const VehicleSpec& spec, const DriveInput& input, bool driven,
                DriveState& state, float dt) {
    const b2Vec2 v = body.GetLinearVelocity();
    const b2Vec2 fwd = body.GetWorldVector({0, 1});
    const b2Vec2 right = body.GetWorldVector({1, 0});
    const float fs = b2Dot(v, fwd);
    state.forwardSpeed = fs;
    state.speed = v.Length();

    // Pedals: forward gear, the brake pedal brakes until the car stands, then reverses; in
    // reverse the gas pedal brakes.
    DriveInput in = driven ? input : DriveInput{};
    if (in.brake > 0 && in.throttle <= 0 && fs < kStandstill) state.gear = Gear::Reverse;
    if (in.throttle > 0 && in.brake <= 0 && fs > -kStandstill) state.gear = Gear::Forward;
    float drive = state.gear == Gear::Forward ? in.throttle : -in.brake;
    float brake = state.gear == Gear::Forward ? in.brake : in.throttle;

    // Steering: towards the wheel's asked angle, narrowed with speed; counter-steer turns the
    // front wheels along the way the car is really going.
    float target = std::clamp(in.steer, -1.f, 1.f) * steer_limit(spec, fs);
    if (spec.counterSteer > 0 && fs > kSlipSpeedFloor) {
        float drift_angle = std::atan2(b2Dot(v, right), fs);
        target += spec.counterSteer * drift_angle;
    }
    target = std::clamp(target, -spec.maxSteer, spec.maxSteer);
    float turn = spec.steerRate * dt;
    state.steer += std::clamp(target - state.steer, -turn, turn);

    // Engine: its power up to the traction cap, fading out at the top speed of the gear.
    float engine = 0;
    if (drive != 0) {
        float top = drive > 0 ? spec.topSpeed : spec.reverseSpeed;
        float along = fs * sign(drive);
        float fade = std::clamp((top - along) / (kGovernorBand * top), 0.f, 1.f);
        float driven_grip =
            spec.allWheelDrive ? (spec.gripFront + spec.gripRear) * 0.5f : spec.gripRear * 0.5f;
        float cap = spec.traction * driven_grip * spec.mass * kGravity;
        float pull = std::min(cap, spec.power / std::max(std::fabs(fs), 1.f));
        engine = drive * pull * fade;
    }
    state.engineLoad = std::fabs(drive) * (engine != 0 ? 1.f : 0.f);

    const float load = spec.mass * kGravity / 4;  // weight on each tyre
    const float wheel_mass = spec.mass / 4;
    const int driven_wheels = spec.allWheelDrive ? 4 : 2;
    for (int i = 0; i < 4; ++i) {
        WheelState& w = state.wheels[i];
        const bool front = i < 2;
        w.steer = front ? state.steer : 0;
        const b2Vec2 local{spec.wheelX[i], spec.wheelY[i]};
        const b2Vec2 heading = body.GetWorldVector({std::sin(w.steer), std::cos(w.steer)});
        const b2Vec2 side = body.GetWorldVector({std::cos(w.steer), -std::sin(w.steer)});
        const b2Vec2 at = body.GetWorldPoint(local);
        const b2Vec2 vw = body.GetLinearVelocityFromWorldPoint(at);
        const float v_long = b2Dot(vw, heading);
        const float v_lat = b2Dot(vw, side);
        const bool handbrake = !front && in.handbrake;

        float mu = front ? spec.gripFront : spec.gripRear;
        if (handbrake) mu *= spec.handbrakeGrip;
        const float limit = mu * load;

        // Across: a cornering force growing with the slip, never more than stops the slip.
        w.sidewaysSlip = v_lat / std::max(vw.Length(), kSlipSpeedFloor);
        float lateral = -(limit / kPeakSlip) * w.sidewaysSlip;
        lateral = std::clamp(lateral, -limit, limit);
        lateral =
            sign(lateral) * std::min(std::fabs(lateral), wheel_mass * 0.5f * std::fabs(v_lat) / dt);

        // Along: engine, brakes, rolling resistance.
        float along = 0;
        bool is_driven = spec.allWheelDrive || !front;
        float stopping = brake * spec.brakeForce / 4 + spec.rolling * load;
        if (is_driven) {
            along += engine / driven_wheels;
            if (drive == 0) stopping += kEngineBraking * spec.mass * kGravity / driven_wheels;
        }
        if (handbrake) stopping += spec.gripRear * load;  // a locked wheel drags at its grip
        along += resist(stopping, v_long, wheel_mass, dt);

        // The tyre's grip is shared between both directions.
        float total = std::hypot(along, lateral);
        w.sliding = std::fabs(lateral) >= limit * 0.999f || total > limit;
        w.forwardSlip = 0;
        if (total > limit && total > 0) {
            float keep = limit / total;
            if (handbrake && std::fabs(v_long) > kStandstill)
                w.forwardSlip = -1;
            else if (is_driven && engine != 0)
                w.forwardSlip = sign(engine) * (1 - keep);
            along *= keep;
            lateral *= keep;
        }
        w.lateralForce = lateral;
        body.ApplyForce(along * heading + lateral * side, at, true);
    }

    // Air drag on the chassis.
    float sp = v.Length();
    if (sp > 0) body.ApplyForceToCenter(-spec.drag * sp * v, true);
}

}  // namespace sdk
