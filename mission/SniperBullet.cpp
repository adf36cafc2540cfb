/*
 * Moves a rifle round and works out what it meets on the way. on_frame sizes the step, fly asks
 * along for the colliders on that stretch and takes them in order, raising trigger callbacks until
 * a solid collider or the end of the step. Entry points are computed in the ground plane, so
 * height plays no part in them. A flight ends through land, or through on_destroy if the round is
 * removed early, and `landed` keeps the rifle from being told twice.
 */
#include "mission/SniperBullet.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/Log.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"

using engine::Vec3;

namespace {

// An object counts as within itself. A null root matches nothing, so along can be given no
// `ignore` or `self`.
bool within(const engine::SceneObject* o, const engine::SceneObject* root) {
    if (!root) return false;
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// Where the stretch a + t (b - a), t in [0, 1], first enters the collider's shape, as the
// physics places it in the ground plane; nothing when it misses.
std::optional<float> enters(const engine::Collider& c, Vec3 a, Vec3 b) {
    const engine::SceneObject& o = c.object();
    const Vec3 s = o.local_scale();
    const Vec3 right = flat(o.right()), fwd = flat(o.forward());
    // The collider's offset is in the object's own axes, so it is scaled first and then rotated.
    const Vec3 centre =
        flat(o.position() + o.rotation().rotate({c.center().x * s.x, 0, c.center().z * s.z}));
    const Vec3 d = flat(b - a), from = flat(a) - centre;
    if (auto* box = dynamic_cast<const engine::BoxCollider*>(&c)) {
        // The stretch in the box's own axes, clipped against each pair of sides.
        const float half[2] = {std::fabs(box->size().x) * 0.5f * std::fabs(s.x),
                               std::fabs(box->size().z) * 0.5f * std::fabs(s.z)};
        const float p[2] = {engine::dot(from, right), engine::dot(from, fwd)};
        const float v[2] = {engine::dot(d, right), engine::dot(d, fwd)};
        // lo and hi bound the part of the stretch between the sides tested so far. With a half
        // size of 1, a start 3 m before the centre and a 4 m step towards it, the entry is (-1 +
        // 3) / 4 = 0.5 and the exit 1. From a start inside, lo stays 0.
        float lo = 0, hi = 1;
        for (int i = 0; i < 2; ++i) {
            // Parallel to this pair of sides there is nothing to divide by: the stretch lies
            // between them for its whole length or misses the box.
            if (std::fabs(v[i]) < 1e-9f) {
                if (std::fabs(p[i]) > half[i]) return std::nullopt;
                continue;
            }
            float t0 = (-half[i] - p[i]) / v[i], t1 = (half[i] - p[i]) / v[i];
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            if (lo > hi) return std::nullopt;
        }
        return lo;
    }
    if (auto* circle = dynamic_cast<const engine::CircleCollider*>(&c)) {
        const float r = std::fabs(circle->radius()) * std::max(std::fabs(s.x), std::fabs(s.z));
        const float c0 = engine::dot(from, from) - r * r;
        if (c0 <= 0) return 0.0f;
        const float aa = engine::dot(d, d), bb = 2 * engine::dot(from, d);
        const float disc = bb * bb - 4 * aa * c0;
        if (aa < 1e-12f || disc < 0) return std::nullopt;
        // The smaller root is the entry, the larger the exit. With radius 1, a start 3 m before
        // the centre and a 4 m step, aa = 16, bb = -24, c0 = 8 and disc = 64, so t = (24 - 8) / 32
        // = 0.5.
        const float t = (-bb - std::sqrt(disc)) / (2 * aa);
        if (t < 0 || t > 1) return std::nullopt;
        return t;
    }
    return std::nullopt;
}

}  // namespace

void SniperBullet::describe(engine::Schema<SniperBullet>& s) {
    s.field("direction", &SniperBullet::direction)
        .field("speed", &SniperBullet::speed)
        .field("range", &SniperBullet::range)
        .field("ignore", &SniperBullet::ignore)
        .field("rifle", &SniperBullet::rifle);
}

std::vector<SniperBullet::Crossing> SniperBullet::along(const engine::Runtime& rt, Vec3 from,
                                                        Vec3 to, const engine::SceneObject* ignore,
                                                        const engine::SceneObject* self) {
    std::vector<Crossing> met;
    auto look = [&](engine::Collider* c) {
        if (!c->is_active_and_enabled()) return;
        if (within(&c->object(), ignore) || within(&c->object(), self)) return;
        if (auto t = enters(*c, from, to)) met.push_back({c, *t});
    };
    for (auto* c : rt.find_components<engine::BoxCollider>()) look(c);
    for (auto* c : rt.find_components<engine::CircleCollider>()) look(c);
    // Stable, so colliders entered at the same fraction keep the order they were looked up in,
    // boxes before circles.
    std::stable_sort(met.begin(), met.end(),
                     [](const Crossing& a, const Crossing& b) { return a.at < b.at; });
    auto solid = std::find_if(met.begin(), met.end(),
                              [](const Crossing& c) { return !c.collider->is_trigger(); });
    // The solid collider stays as the last entry; whatever lies behind it is never reached.
    if (solid != met.end()) met.erase(solid + 1, met.end());
    return met;
}

void SniperBullet::on_frame() {
    if (landed) return;
    const float left = range - flown;
    // The last step is cut to the distance left: 800 m/s over 0.016 s is 12.8 m, so a 300 m flight
    // takes 23 full steps and one of 5.6 m.
    fly(std::min(speed * time().delta, std::max(left, 0.0f)));
    // The small slack absorbs rounding in the summed `flown`.
    if (!landed && flown >= range - 1e-4f) land(nullptr, object().position());
}

void SniperBullet::fly(float metres) {
    Vec3 dir = flat(direction);
    const float n = dir.length();
    if (n < 1e-6f || metres <= 0) return;
    dir = dir * (1 / n);
    const Vec3 from = object().position();
    const Vec3 to = from + dir * metres;
    auto* self = object().get<engine::Collider>();
    for (const Crossing& c : along(runtime(), from, to, ignore.get(), &object())) {
        const Vec3 at = from + (to - from) * c.at;
        if (!c.collider->is_trigger()) {
            flown += metres * c.at;
            object().set_position(at);
            return land(c.collider, at);
        }
        // A zone it was already in was entered before.
        if (c.at <= 0 || !self) continue;
        runtime().physics().raise_trigger_enter(*self, *c.collider);
        // The entry callback may have ended the round or switched it off, and then the rest of the
        // stretch must not be flown.
        if (landed || !object().active_in_hierarchy()) return;
        if (!c.collider->contains(to)) runtime().physics().raise_trigger_exit(*self, *c.collider);
    }
    flown += metres;
    object().set_position(to);
}

void SniperBullet::land(engine::Collider* on, Vec3 at) {
    // Set before the callbacks and the removal below, so that on_destroy finds the flight already
    // reported.
    landed = true;
    met = on ? on->object().name : "";
    if (on) {
        if (auto* self = object().get<engine::Collider>())
            runtime().physics().raise_collision(*self, *on);
        // The search climbs from the collider's object and stops at the nearest SniperTarget, so a
        // hit on a child part counts for its owner, once.
        for (engine::SceneObject* o = &on->object(); o; o = o->parent()) {
            if (auto* t = o->get<SniperTarget>()) {
                t->hit();
                break;
            }
        }
    }
    if (auto* r = rifle.get()) r->landed(met, at);
    runtime().destroy(&object());
}

void SniperBullet::on_destroy() {
    // Taken away in flight (the level closed): the rifle stops waiting for it.
    if (landed) return;
    // The empty name makes the rifle log a miss and still take this round off its count in flight.
    landed = true;
    if (auto* r = rifle.get()) r->landed("", object().position());
}

CURBSIDE_COMPONENT(SniperBullet)
