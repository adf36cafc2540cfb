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

// The shape fields are set through their setters, so the physics knows what changed; a
// scene file or a scenario sets them as "isTrigger", "center", "size" and "radius".
class Collider : public Component {
  public:
    ~Collider() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    bool is_trigger() const { return isTrigger_; }
    void set_trigger(bool trigger);
    // Offset from the object, in its local axes.
    Vec3 center() const { return center_; }
    void set_center(Vec3 center);
    // The rigid body on this object or a parent, if any.
    Rigidbody* attached_body() const;
    // Whether the ground-plane point (x, z) lies inside this collider.
    virtual bool contains(Vec3 world_point) const = 0;
    // Told after a field was set from outside (a scene file, a scenario).
    void field_assigned() { shape_changed(); }

    // The Box2D fixture carrying the shape while the collider is registered, else null.
    // Box2D is given the world only once something needs it (a dynamic body, or a caller of
    // this), so asking makes it.
    void* fixture() const;
    void* physics_entry = nullptr;  // physics-internal

  protected:
    void shape_changed();
    bool isTrigger_ = false;
    Vec3 center_;
};

class BoxCollider : public Collider {
  public:
    // x and z span the ground plane.
    Vec3 size() const { return size_; }
    void set_size(Vec3 size);
    bool contains(Vec3 p) const override;
    static void describe(Schema<BoxCollider>& s);

  private:
    Vec3 size_{1, 1, 1};
};

class CircleCollider : public Collider {
  public:
    float radius() const { return radius_; }
    void set_radius(float radius);
    bool contains(Vec3 p) const override;
    static void describe(Schema<CircleCollider>& s);

  private:
    float radius_ = 0.5f;
};

// As for colliders, the fields are set through setters ("isKinematic", "mass", "velocity" in
// scene files and scenarios).
class Rigidbody : public Component {
  public:
    ~Rigidbody() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    bool is_kinematic() const { return isKinematic_; }
    void set_kinematic(bool kinematic);
    float mass() const { return mass_; }
    void set_mass(float mass);
    // Ground-plane velocity (x, z); read back after each physics step.
    Vec3 velocity() const { return velocity_; }
    void set_velocity(Vec3 velocity);
    void field_assigned() { changed(); }
    static void describe(Schema<Rigidbody>& s);

    // The Box2D body while registered, else null; as for a collider's fixture, asking makes
    // Box2D's side of the world.
    void* body() const;
    void* physics_entry = nullptr;  // physics-internal

  private:
    void changed();
    bool isKinematic_ = false;
    float mass_ = 1;
    Vec3 velocity_;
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
    // Called by scene objects: its transform changed (or its parent); it is going away.
    void object_moved(SceneObject& o);
    void object_gone(SceneObject& o);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
