// A scene object: a name, a tag, an active flag, a place in the hierarchy, a transform and
// the components that give it behaviour. Objects are owned by their parent or, for roots,
// by the runtime; components are owned by their object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/Math.hpp"

namespace engine {

class Component;
class Runtime;
struct ComponentType;
struct Time;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
    // What the frame reads of an object lies together at the front (after the weak
    // self-reference of enable_shared_from_this): the parent link, the runtime and its clock,
    // the local position, the activity and the tag; then the rotation and scale. 200 bytes in
    // all, so that with make_shared's count the object takes a 224-byte block.
    SceneObject* parent_ = nullptr;
    Runtime* runtime_;
    const Time* time_;  // the runtime's clock, read by the components' time()
    Vec3 local_position_;
    bool active_ = true;
    // Kept equal to: active_ here and in every ancestor.
    bool active_in_hierarchy_ = true;
    bool destroy_pending_ = false;
    bool kept_ : 1 = false;    // survives scene switches
    bool rooted_ : 1 = false;  // listed in the runtime's roots
    std::uint32_t tag_ = 0;    // index of the tag's entry in the runtime (0: no tag)
    int scene_ = 0;
    Quat local_rotation_;
    Vec3 local_scale_{1, 1, 1};
    std::uint32_t tag_place_ = 0;  // place in the tag entry's list of objects

  public:
    // Physics-internal: what the physics keeps of this object.
    struct PhysicsLinks {
        void* colliders = nullptr;  // the first entry of its registered colliders
        void* body = nullptr;       // the entry of its registered rigid body
        std::uint32_t moved = 0;    // 1 + its place in the physics' list of moved objects
        bool reparented = false;    // moved to another parent since the last step
    };
    PhysicsLinks physics_links;

    SceneObject(Runtime& runtime, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;

    // The tag groups objects for look-ups (Runtime::find_with_tag, objects_tagged); the
    // runtime keeps an index of the objects by tag, so a tag is set through set_tag.
    const std::string& tag() const;
    void set_tag(std::string_view tag);

    // Transform. Local values are relative to the parent; world values follow from them.
    // Setting a value that differs tells the physics that this object, and so everything
    // below it, moved: a physics step looks again only at what moved.
    const Vec3& local_position() const { return local_position_; }
    const Quat& local_rotation() const { return local_rotation_; }
    const Vec3& local_scale() const { return local_scale_; }
    void set_local_position(Vec3 p);
    void set_local_rotation(Quat q);
    void set_local_scale(Vec3 s);
    Vec3 position() const { return parent_ ? position_below_parent() : local_position_; }
    void set_position(Vec3 world);
    Quat rotation() const { return parent_ ? rotation_below_parent() : local_rotation_; }
    void set_rotation(Quat world);
    Vec3 euler_angles() const { return rotation().euler(); }
    Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
    Vec3 right() const { return rotation().rotate({1, 0, 0}); }
    Vec3 up() const { return rotation().rotate({0, 1, 0}); }

    // Activation. Activating runs the creation and enable steps of components that become
    // active in the hierarchy; deactivating runs their disable steps.
    bool active_self() const { return active_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);
    // True once destroy was asked for; the object goes at the end of the frame.
    bool destroy_pending() const { return destroy_pending_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
    // Moves this object under another (nullptr: to the roots of its scene).
    void set_parent(SceneObject* parent);
    // The child at a "/"-separated path below this object, or nullptr.
    SceneObject* find(std::string_view path) const;
    // Names from the root down, joined by "/".
    std::string path() const;
    // Index of the scene the object belongs to (see Runtime).
    int scene() const;

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    // The first component of type T (or derived from it) on this object, or nullptr.
    template <class T>
    T* get() const;
    template <class T>
    std::shared_ptr<T> get_shared() const;
    // The first component of type T on this object or below it.
    template <class T>
    T* get_in_children(bool include_inactive = false) const;
    template <class T>
    void get_all_in_children(std::vector<T*>& out, bool include_inactive = false) const;
    // Adds a component of a registered type. On an object active in the hierarchy its
    // creation and enable steps run at once; its start step runs before its first frame.
    template <class T>
    T& add();
    Component& add(const ComponentType& type);

    Runtime& runtime() const { return *runtime_; }

  private:
    friend class Runtime;
    friend class Component;
    void add_component(std::shared_ptr<Component> c, const ComponentType& type);
    void activate_tree();
    void deactivate_tree();
    void moved();
    // Deactivations under way on this thread: while a subtree's components are told
    // on_disable, the ones not told yet are still live on an object no longer active, so a
    // component's activity check looks at its object only then.
    inline static thread_local int deactivating_ = 0;
    struct Deactivating {
        bool on;
        explicit Deactivating(bool may) : on(may) { deactivating_ += on; }
        ~Deactivating() { deactivating_ -= on; }
    };
    Vec3 position_below_parent() const;
    Quat rotation_below_parent() const;
    // After active_ or parent_ changed: the kept flags of this subtree follow.
    void refresh_active_in_hierarchy();

    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace engine
