// References that scene files give components: to a scene object, or to a component of a
// given type. An unset reference, or one whose target was destroyed, reads as null, and the
// helpers below do nothing with it: a level with a missing reference plays on.
#pragma once
#include <memory>
#include <string>

namespace engine {

class SceneObject;
class Component;

class ObjectRef {
  public:
    ObjectRef() = default;
    ObjectRef(std::shared_ptr<SceneObject> o) : target_(o), raw_(o.get()) {}
    ObjectRef(SceneObject* o);
    // Reading a reference only asks whether the target still lives; no handle is taken.
    SceneObject* get() const { return target_.expired() ? nullptr : raw_; }
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return get() == o.get(); }
    // The target as it was set, without asking whether it still lives: for a reader that
    // knows from the runtime's hierarchy generation that nothing was destroyed since it last
    // asked get() (every destruction raises it).
    SceneObject* unchecked() const { return raw_; }

  private:
    std::weak_ptr<SceneObject> target_;
    SceneObject* raw_ = nullptr;
};

class ComponentRefBase {
  public:
    ComponentRefBase() = default;
    explicit ComponentRefBase(std::shared_ptr<Component> c) : target_(c), raw_(c.get()) {}
    Component* get_base() const { return target_.expired() ? nullptr : raw_; }
    // As ObjectRef::unchecked.
    Component* unchecked_base() const { return raw_; }

  private:
    std::weak_ptr<Component> target_;
    Component* raw_ = nullptr;
};

template <class T>
class Ref : public ComponentRefBase {
  public:
    Ref() = default;
    Ref(std::shared_ptr<T> c)
        : ComponentRefBase(std::static_pointer_cast<Component>(std::move(c))) {}
    explicit Ref(std::shared_ptr<Component> c) : ComponentRefBase(std::move(c)) {}
    Ref(T* c);
    T* get() const { return static_cast<T*>(get_base()); }
    T* unchecked() const { return static_cast<T*>(unchecked_base()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// Calls fn with each set entry of a list of references, skipping the unset ones.
template <class List, class Fn>
void for_each_set(const List& refs, Fn&& fn) {
    for (const auto& r : refs)
        if (auto* target = r.get()) fn(target);
}

// Activates or deactivates the target; nothing when it is unset.
void set_active(const ObjectRef& ref, bool active);
// The target's own active flag; false when unset.
bool active_self(const ObjectRef& ref);

}  // namespace engine
