/*
 * Forwards a component's requests to the runtime, its store, log and input, and its scheduler, and
 * delivers the enable and disable hooks when the component is switched. It also holds helpers that
 * accept null object references.
 */
#include "engine/Component.hpp"

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scheduler.hpp"

namespace engine {

namespace {
// other_tag returns a reference, so a contact without an object needs a string that outlives the
// call.
const std::string kNoTag;
}

const std::string& Contact::other_tag() const {
    return other_object ? other_object->tag() : kNoTag;
}

Store& Component::store() const { return runtime().store(); }
Log& Component::log() const { return runtime().log(); }
const Input& Component::input() const { return runtime().input(); }

void Component::set_enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Before creation, or on an inactive object, only the flag changes and no hook runs here.
    if (!created_ || !object_->active_in_hierarchy()) return;
    if (on && !live_enabled_) {
        // Set before the hook runs, so a set_enabled(false) made inside on_enable sees the
        // component as live and delivers on_disable.
        live_enabled_ = true;
        runtime().component_enabled(this);
        on_enable();
    } else if (!on && live_enabled_) {
        live_enabled_ = false;
        on_disable();
    }
}

SequenceId Component::start_sequence(std::string name, Sequence sequence) {
    return runtime().scheduler().start(this, std::move(name), std::move(sequence));
}

void Component::stop_sequence(SequenceId id) { runtime().scheduler().stop(id); }
void Component::stop_sequences(std::string_view name) { runtime().scheduler().stop(this, name); }
void Component::stop_all_sequences() { runtime().scheduler().stop_all(this); }
bool Component::sequence_running(std::string_view name) const {
    return runtime().scheduler().running(this, name);
}

void Component::remove() { runtime().schedule_removal(this); }

ObjectRef::ObjectRef(SceneObject* o) {
    if (o) target_ = o->shared_from_this();
    raw_ = o;
}

void set_active(const ObjectRef& ref, bool active) {
    if (auto* o = ref.get()) o->set_active(active);
}

bool active_self(const ObjectRef& ref) {
    auto* o = ref.get();
    return o && o->active_self();
}

}  // namespace engine
