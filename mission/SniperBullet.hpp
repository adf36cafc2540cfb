// A rifle round in flight: a small body tagged "mermi" that flies a straight line in the
// ground plane at a high speed and meets what stands on it.
//
// It moves itself every frame and tests the whole stretch it covered since the last one, so
// at hundreds of metres a second it cannot slip through a person or a wall between two
// physics steps. On that stretch, in order:
//   - a trigger zone it crosses gets its entry callback (and its exit callback when the round
//     is already through it); zones it stops inside are left to the physics from then on;
//   - the first solid collider stops it: both sides get the collision callback, a
//     SniperTarget on that object or a parent drops, and the round is removed.
// It is also removed when it has flown `range` metres. There is no drop: the rifle is
// sighted in for the point it is aimed at, and the round comes down there.
//
// The template "SniperBullet" is the round as the rifle fires it (tag "mermi", a kinematic
// body, a trigger circle of 5 cm and this component); set `direction` and `speed` on it.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

namespace engine {
class Collider;
class Runtime;
class SceneObject;
}  // namespace engine

class SniperScope;

class SniperBullet : public engine::Component {
  public:
    engine::Vec3 direction{0, 0, 1};  // of flight, in the ground plane (any length)
    float speed = 800;                // metres per second
    float range = 300;                // metres it flies before it comes down
    engine::ObjectRef ignore;         // never met, nor its children (the rifle's crosshair)
    engine::Ref<SniperScope> rifle;   // told where the round ended

    float flown = 0;      // metres so far
    bool landed = false;  // stopped by something or come down
    std::string met;      // the object that stopped it; empty when it came down

    void on_frame() override;
    void on_destroy() override;
    static void describe(engine::Schema<SniperBullet>& s);

    // A collider on the stretch from `from` to `to`, and the fraction of the stretch at which
    // the stretch enters it (0 when `from` is already inside).
    struct Crossing {
        engine::Collider* collider = nullptr;
        float at = 0;
    };
    // The active colliders the stretch meets, in order along it, up to and including the
    // first solid one; colliders of `ignore` or `self` (and their children) are left out.
    static std::vector<Crossing> along(const engine::Runtime& rt, engine::Vec3 from,
                                       engine::Vec3 to, const engine::SceneObject* ignore,
                                       const engine::SceneObject* self = nullptr);

  private:
    void fly(float metres);
    void land(engine::Collider* on, engine::Vec3 at);
};
