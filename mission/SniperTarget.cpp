/*
 * Puts an object on the first point of its route and moves it along the points until a hit sets
 * `down`. on_frame spends a distance of speed times frame time leg by leg; at each point reached,
 * advance() picks the next index and face() turns a vehicle towards it. Routes of fewer than two
 * points never move.
 */
#include "mission/SniperTarget.hpp"

#include <cmath>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"

void SniperTarget::describe(engine::Schema<SniperTarget>& s) {
    s.field("civilian", &SniperTarget::civilian)
        .field("route", &SniperTarget::route)
        .field("speed", &SniperTarget::speed)
        .field("loop", &SniperTarget::loop)
        .field("vehicle", &SniperTarget::vehicle);
}

void SniperTarget::on_start() {
    if (route.empty()) return;
    object().set_position(route.front());
    if (route.size() > 1) face(route[1]);
}

void SniperTarget::face(engine::Vec3 towards) {
    if (!vehicle) return;
    engine::Vec3 d = towards - object().position();
    // Already at the point: there is no heading to take, so the old rotation stays.
    if (std::fabs(d.x) + std::fabs(d.z) < 1e-4f) return;
    // Yaw about the vertical: forward (0, 0, 1) turned to the heading.
    const float yaw = std::atan2(d.x, d.z) * 180 / 3.14159265f;
    object().set_rotation(engine::Quat::from_euler({0, yaw, 0}));
}

// Needs at least two points, which on_frame checks first. Without `loop`, three points give next_
// = 1, 2, 1, 0, 1: step_ flips before the index could leave the route.
void SniperTarget::advance() {
    if (loop) {
        next_ = (next_ + 1) % route.size();
        return;
    }
    // Back and forth: turn round at either end of the route.
    if ((next_ + 1 == route.size() && step_ > 0) || (next_ == 0 && step_ < 0)) step_ = -step_;
    next_ = static_cast<size_t>(static_cast<int>(next_) + step_);
}

void SniperTarget::on_frame() {
    if (down || route.size() < 2) return;
    float left = speed * time().delta;
    // Bounded, so a route of points on top of each other cannot hold the frame.
    for (size_t turns = 0; left > 0 && turns < 2 * route.size(); ++turns) {
        engine::Vec3 at = object().position();
        engine::Vec3 to = route[next_];
        float d = engine::distance(at, to);
        if (d > left) {
            object().set_position(at + (to - at) * (left / d));
            return;
        }
        object().set_position(to);
        // The rest of the step goes into the next leg, so passing a point costs no distance.
        left -= d;
        advance();
        face(route[next_]);
    }
}

void SniperTarget::hit() {
    if (down) return;
    down = true;
    log().info((civilian ? "civilian hit: " : "target down: ") + object().name);
    if (!vehicle) object().set_active(false);
}

CURBSIDE_COMPONENT(SniperTarget)
