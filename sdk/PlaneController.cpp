/*
 * Flies the plane frame by frame: on_frame turns keys and touch controls into one PlaneInput,
 * step_plane advances state_ by it, and the result goes to the object's transform, the public
 * fields and the gauges. state_ is the working copy; the public speed and altitude seed it in
 * on_start and are overwritten from it each frame afterwards. A crash is final, since step_plane
 * leaves a crashed state untouched. It can come from a bad touchdown inside the step or from
 * Crash, which the trigger handler also calls.
 */
#include "sdk/PlaneController.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/Math.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace sdk {

namespace {

// Stops exactly at the target instead of swinging around it: with a step of 1.4, a bank of 10
// heading for 35 becomes 11.4, and 34.5 becomes 35.
float approach(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

// Compares sizes and ignores signs. On a tie the first argument stays, so a held key beats a stick
// pushed equally far the other way.
float stronger(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

}  // namespace

// Kept as a runtime service so that whoever writes the controls and the plane that reads them
// share one object.
FlightTouch& flight_touch(engine::Runtime& rt) {
    if (auto* t = rt.service<FlightTouch>()) return *t;
    auto t = std::make_shared<FlightTouch>();
    rt.set_service<FlightTouch>(t);
    return *t;
}

// The order matters: throttle first, then speed, then the ground or air rules judged by that new
// speed. A step reports at most one event.
PlaneEvent step_plane(const PlaneSpec& spec, PlaneState& s, const PlaneInput& in, bool over_runway,
                      float dt) {
    if (s.mode == PlaneMode::Crashed) return PlaneEvent::None;
    // A lever is where it was put, paused or not.
    if (in.setThrottle >= 0) s.throttle = std::min(1.f, in.setThrottle);
    // With no time passing, a lever setting has already been taken above, but held keys and motion
    // have no effect.
    if (dt <= 0) return PlaneEvent::None;
    if (in.setThrottle < 0)
        s.throttle = std::clamp(s.throttle + in.throttle * spec.throttleRate * dt, 0.f, 1.f);
    const float steer = std::clamp(in.steer, -1.f, 1.f);
    const float pitch = std::clamp(in.pitch, -1.f, 1.f);

    // The engine pulls the speed towards what the throttle gives.
    const float target = s.throttle * spec.maxSpeed;
    // Closes a share of the gap, so the gain shrinks near the target: from 0 towards 300 at 0.35
    // and dt 0.1 it adds 10.5 km/h. The cap of 1 keeps a very long frame from overshooting.
    s.speed += (target - s.speed) * std::min(1.f, spec.acceleration * dt);
    if (s.mode == PlaneMode::Ground && s.throttle <= 0)
        s.speed = std::max(0.f, s.speed - spec.groundFriction * dt);

    if (s.mode == PlaneMode::Ground) {
        s.bank = 0;
        s.sinkRate = 0;
        s.stalled = false;
        // Nose-wheel steering works once the plane rolls.
        s.heading += steer * spec.groundTurnRate * std::min(1.f, s.speed / 30.f) * dt;
        // The first climb already leaves a positive altitude, 0.2 m at full stick with 12 m/s and
        // a 1/60 s step. At zero the next airborne step would count as a touchdown.
        if (pitch > 0 && over_runway && s.speed >= spec.takeoffSpeed) {
            s.mode = PlaneMode::Air;
            s.altitude = std::min(spec.ceiling, pitch * spec.climbRate * dt);
            return PlaneEvent::TookOff;
        }
        return PlaneEvent::None;
    }

    // In the air: bank towards the stick, turn by the bank.
    s.stalled = s.speed < spec.stallSpeed;
    // A stall levels the wings at the normal bank rate whatever the stick says; from 35 degrees at
    // 70 per second that takes half a second.
    s.bank = approach(s.bank, s.stalled ? 0.f : steer * spec.maxBank, spec.bankRate * dt);
    // The check avoids dividing by a zero maxBank. Half of the full bank gives half the turn rate.
    if (spec.maxBank > 0) s.heading += spec.turnRate * (s.bank / spec.maxBank) * dt;
    s.sinkRate = s.stalled ? spec.stallSinkRate : -pitch * spec.climbRate;
    // Only descents are limited, because a climb has a negative sink rate. By default a full-stick
    // descent of 12 m/s becomes 3, within the landing limit of 6, while a stall keeps its 20 and
    // crashes.
    if (!s.stalled && s.altitude <= spec.flareHeight)
        s.sinkRate = std::min(s.sinkRate, spec.flareSinkRate);
    s.altitude = std::min(spec.ceiling, s.altitude - s.sinkRate * dt);
    if (s.altitude > 0) return PlaneEvent::None;

    // On the ground again: a landing only slow, gently and over a runway.
    s.altitude = 0;
    const bool landed =
        over_runway && s.speed <= spec.landingSpeed && s.sinkRate <= spec.maxSinkRate;
    s.mode = landed ? PlaneMode::Ground : PlaneMode::Crashed;
    s.bank = 0;
    s.stalled = false;
    return landed ? PlaneEvent::Landed : PlaneEvent::Crashed;
}

}  // namespace sdk

// The handling fields are members of the base sdk::PlaneSpec, so their member pointers have that
// class's type; this is why they name float explicitly.
void PlaneController::describe(engine::Schema<PlaneController>& s) {
    using P = PlaneController;
    s.field<float>("takeoffSpeed", &P::takeoffSpeed)
        .field<float>("stallSpeed", &P::stallSpeed)
        .field<float>("landingSpeed", &P::landingSpeed)
        .field<float>("maxSinkRate", &P::maxSinkRate)
        .field<float>("maxSpeed", &P::maxSpeed)
        .field<float>("acceleration", &P::acceleration)
        .field<float>("groundFriction", &P::groundFriction)
        .field<float>("throttleRate", &P::throttleRate)
        .field<float>("maxBank", &P::maxBank)
        .field<float>("bankRate", &P::bankRate)
        .field<float>("turnRate", &P::turnRate)
        .field<float>("groundTurnRate", &P::groundTurnRate)
        .field<float>("climbRate", &P::climbRate)
        .field<float>("stallSinkRate", &P::stallSinkRate)
        .field<float>("ceiling", &P::ceiling)
        .field<float>("flareHeight", &P::flareHeight)
        .field<float>("flareSinkRate", &P::flareSinkRate)
        .field("runways", &P::runways)
        .field("canControl", &P::canControl)
        .field("altitudeText", &P::altitudeText)
        .field("speedText", &P::speedText)
        .field("throttleText", &P::throttleText)
        .field("speed", &P::speed)
        .field("altitude", &P::altitude)
        .field("flying", &P::flying)
        .field("stalled", &P::stalled)
        .field("crashed", &P::crashed)
        .field("landings", &P::landings);
}

// An altitude above zero starts the plane in the air, but the throttle still starts closed. Such a
// plane needs a speed comfortably above stallSpeed, or its first step stalls it.
void PlaneController::on_start() {
    state_.heading = object().euler_angles().y;
    state_.speed = speed;
    state_.altitude = altitude;
    if (altitude > 0) state_.mode = sdk::PlaneMode::Air;
    Show();
}

bool PlaneController::over_runway() const {
    const engine::Vec3 p = object().position();
    for (const auto& r : runways) {
        const engine::SceneObject* o = r.get();
        // Empty references and runways switched off in the scene do not count.
        if (!o || !o->active_in_hierarchy()) continue;
        if (const auto* box = o->get<engine::BoxCollider>(); box && box->contains(p)) return true;
    }
    return false;
}

void PlaneController::on_frame() {
    sdk::PlaneInput in;
    if (canControl && !crashed) {
        const engine::Input& keys = input();
        in.throttle = (keys.held("Up") ? 1.f : 0.f) - (keys.held("Down") ? 1.f : 0.f);
        // Opposite keys cancel out, so Left with D steers straight.
        in.steer = (keys.held("Right") || keys.held("D") ? 1.f : 0.f) -
                   (keys.held("Left") || keys.held("A") ? 1.f : 0.f);
        in.pitch =
            (keys.held("W") || keys.held("Space") ? 1.f : 0.f) - (keys.held("S") ? 1.f : 0.f);
        const sdk::FlightTouch& touch = sdk::flight_touch(runtime());
        in.steer = sdk::stronger(in.steer, touch.bank);
        in.pitch = sdk::stronger(in.pitch, touch.climb);
        in.setThrottle = touch.lever;
    } else if (!crashed) {
        // Hands off: the throttle closes and the plane rolls or glides on.
        in.throttle = -1;
    }
    // Cleared only after the lever was read. A setting left standing would be applied every frame
    // and shut out the throttle keys.
    sdk::flight_touch(runtime()).lever = -1;  // taken up, or let go with the controls
    const float dt = time().delta;
    // The runway test uses the position before this frame's move.
    const sdk::PlaneEvent ev = sdk::step_plane(*this, state_, in, over_runway(), dt);

    // Move the plane along its heading; altitude is its height above the map.
    engine::SceneObject& o = object();
    o.set_rotation(engine::Quat::from_euler({0, state_.heading, -state_.bank}));
    if (state_.mode != sdk::PlaneMode::Crashed) {
        // The direction comes from the heading alone, so banking never tilts the path.
        engine::Vec3 fw = engine::Quat::from_euler({0, state_.heading, 0}).rotate({0, 0, 1});
        // Dividing by 3.6 turns km/h into m/s: 180 km/h is 50 m/s, or 1 m in a 0.02 s frame.
        engine::Vec3 p = o.position() + fw * (state_.speed / 3.6f * dt);
        p.y = state_.altitude;
        o.set_position(p);
    }
    // Copied before the crash handling below, because Crash sets the public speed back to zero.
    speed = state_.speed;
    altitude = state_.altitude;
    flying = state_.mode == sdk::PlaneMode::Air;
    stalled = state_.stalled;
    if (ev == sdk::PlaneEvent::TookOff) log().info("Plane took off");
    if (ev == sdk::PlaneEvent::Landed) {
        landings += 1;
        log().info("Plane landed");
    }
    // The step has set only state_.mode, so Crash still passes its own guard. The object was not
    // moved, so over_runway gives the same answer the step was judged by.
    if (ev == sdk::PlaneEvent::Crashed)
        Crash(over_runway() ? "touched down too hard or too fast" : "came down off the runway");
    Show();
}

void PlaneController::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() == "engel") Crash("hit an obstacle");
}

// The first reason stands and later calls do nothing. Setting the mode here as well stops
// step_plane when the crash came from a trigger, and the altitude stays where the plane was hit.
void PlaneController::Crash(const std::string& why) {
    if (crashed) return;
    crashed = true;
    flying = false;
    stalled = false;
    state_.mode = sdk::PlaneMode::Crashed;
    state_.speed = speed = 0;
    log().info("Plane crashed: " + why);
}

// Each gauge is optional; an empty reference is skipped. Values are rounded, so a throttle of
// 0.456 reads 46%.
void PlaneController::Show() {
    if (auto* t = altitudeText.get())
        t->text =
            "Altitude " + std::to_string(static_cast<int>(std::lround(state_.altitude))) + " m";
    if (auto* t = speedText.get())
        t->text = std::to_string(static_cast<int>(std::lround(state_.speed))) + " km/h" +
                  (state_.stalled ? " STALL" : "");
    if (auto* t = throttleText.get())
        t->text = "Throttle " +
                  std::to_string(static_cast<int>(std::lround(state_.throttle * 100))) + "%";
}

CURBSIDE_COMPONENT(PlaneController)
