// Component: behaviour attached to a scene object.
//
// Lifecycle, in the order the runtime calls the hooks:
//   on_create   once, the first time the object is active in the hierarchy: when its scene
//               loads for active objects, on first activation for inactive ones, at once
//               for a component added to an active object.
//   on_enable   right after on_create, and whenever the component is enabled or its object
//               becomes active in the hierarchy again while the component is enabled.
//   on_start    once, at the beginning of the first frame in which the component is enabled
//               and active, before any frame step of that frame.
//   physics     each fixed physics step (0.02 s of scaled time, run before the frame steps):
//               on_trigger_enter / on_trigger_stay (every step while overlapping) /
//               on_trigger_exit, and on_collision, on the components of both objects.
//   on_frame    the frame step, every frame while enabled and active in the hierarchy. Order:
//               depth-first over the loaded scenes' root objects, components in object order.
//   sequences   timed sequences whose waits are over resume after all frame steps, in the
//               order they were started; end-of-frame waits resume after those.
//   on_disable  when the component is disabled or its object leaves the active hierarchy.
//   on_destroy  at the end of the frame in which the component was removed, its object
//               destroyed, or its scene unloaded; its timed sequences end first.
//   on_quit     when the application ends, before the store persists.
// Destroys, component removals and scene loads asked for during a frame take effect at its
// end, after the end-of-frame sequences; the steps after the request still run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Refs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Sequence.hpp"

namespace engine {

class SceneObject;
class Runtime;
class Collider;
class Store;
class Log;
struct Time;
class Input;
struct ComponentType;

// What a physics callback is told about the other side of the contact.
struct Contact {
    Collider* other = nullptr;
    SceneObject* other_object = nullptr;
    const std::string& other_tag() const;
};

class Component : public std::enable_shared_from_this<Component> {
  public:
    virtual ~Component() = default;

    virtual void on_create() {}
    virtual void on_enable() {}
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_trigger_enter(const Contact&) {}
    virtual void on_trigger_stay(const Contact&) {}
    virtual void on_trigger_exit(const Contact&) {}
    virtual void on_collision(const Contact&) {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_quit() {}

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled and on an object active in the hierarchy. Follows the enable/disable steps
    // actually delivered, so a component being torn down (already told on_disable) counts
    // as inactive at once.
    bool is_active_and_enabled() const {
        return live_enabled_ && !remove_pending_ &&
               (!SceneObject::deactivating_ || object_->active_in_hierarchy());
    }

    SceneObject& object() const { return *object_; }
    Runtime& runtime() const { return object_->runtime(); }
    const ComponentType& type() const { return *type_; }
    // Shorthands for the runtime services most components use.
    Store& store() const;
    Log& log() const;
    const Time& time() const { return *object_->time_; }
    const Input& input() const;

    // Timed sequences of this component. Starting runs the sequence up to its first wait.
    SequenceId start_sequence(std::string name, Sequence sequence);
    SequenceId start_sequence(Sequence sequence) { return start_sequence({}, std::move(sequence)); }
    void stop_sequence(SequenceId id);
    // Stops every running sequence of this component started under that name.
    void stop_sequences(std::string_view name);
    void stop_all_sequences();
    bool sequence_running(std::string_view name) const;

    // Asks for this component to be removed at the end of the frame.
    void remove();

    bool created() const { return created_; }
    bool started() const { return started_; }

  private:
    friend class SceneObject;
    friend class Runtime;
    friend class Scheduler;
    SceneObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_enabled_ = false;  // on_enable delivered and not yet matched by on_disable
    bool remove_pending_ = false;
    std::uint32_t order_index_ = 0;  // place in the frame-step order when it was last collected
    std::uint32_t first_sequence_ = ~std::uint32_t{0};  // the scheduler's list of its sequences
};

}  // namespace engine
