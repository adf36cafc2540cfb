// Physics in the ground plane (x, z) of the world, on Box2D. Colliders and rigid bodies are
// components; the runtime steps the world at a fixed rate and delivers trigger and
// collision callbacks to the components of both objects.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

namespace engine {

class Runtime;
class Rigidbody;

// Positions and sizes, in metres, that single-precision shapes still resolve to the smallest
// collider; the loader refuses colliders and objects beyond.
constexpr float kWorldLimit = 10000;

class Collider : public Component {
  public:
    bool isTrigger = false;
    Vec3 center;  // offset from the object, in its local axes
    ~Collider() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    // The rigid body on this object or a parent, if any.
    Rigidbody* attached_body() const;
    // Whether the ground-plane point (x, z) lies inside this collider.
    virtual bool contains(Vec3 world_point) const = 0;

    // Physics-internal handles.
    void* fixture = nullptr;
    void* physics_entry = nullptr;
};

class BoxCollider : public Collider {
  public:
    Vec3 size{1, 1, 1};  // x and z span the ground plane
    bool contains(Vec3 p) const override;
    static void describe(Schema<BoxCollider>& s);
};

class CircleCollider : public Collider {
  public:
    float radius = 0.5f;
    bool contains(Vec3 p) const override;
    static void describe(Schema<CircleCollider>& s);
};

class Rigidbody : public Component {
  public:
    bool isKinematic = false;
    float mass = 1;
    Vec3 velocity;  // ground-plane velocity (x, z); read back after each physics step
    ~Rigidbody() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(Schema<Rigidbody>& s);

    void* body = nullptr;  // physics-internal handles
    void* physics_entry = nullptr;
};

struct RayHit {
    Collider* collider = nullptr;
    SceneObject* object = nullptr;
    Vec3 point;
    float distance = 0;
};

class Physics {
  public:
    explicit Physics(Runtime& runtime);
    ~Physics();

    // One fixed step: moves bodies, then raises entry, stay and exit trigger callbacks and
    // collision callbacks on both sides.
    void step(float dt);

    // The collider that a ray from origin straight down (negative y) meets first within
    // max_distance: in the ground plane, the topmost collider containing the point.
    std::optional<RayHit> raycast_down(Vec3 origin, float max_distance) const;

    // Raise callbacks directly (tests and scenarios), as if the physics had found them.
    void raise_trigger_enter(Collider& a, Collider& b);
    void raise_trigger_stay(Collider& a, Collider& b);
    void raise_trigger_exit(Collider& a, Collider& b);
    void raise_collision(Collider& a, Collider& b);

    // Called by the components.
    void add_collider(Collider& c);
    void remove_collider(Collider& c);
    void add_body(Rigidbody& b);
    void remove_body(Rigidbody& b);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
