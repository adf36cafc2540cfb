/*
 * Keeps the tree of live scene objects and drives it one frame at a time. A frame begins pending
 * starts, runs fixed physics steps, calls the components' frame steps and ends with the work put
 * off until then: component removals, destructions and a scene switch. Callbacks may therefore ask
 * for any of these in mid-frame without pulling the tree from under the loop. Three pieces of
 * shared state tie the parts together: order_dirty_ asks for a new list of frame steps,
 * tree_changes_ outdates the cached tag lookups, and teardowns_ tells a running loop that its raw
 * pointers need checking.
 */
#include "engine/Runtime.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/JsonText.hpp"
#include "engine/Physics.hpp"
#include "engine/Scheduler.hpp"

namespace engine {

namespace fs = std::filesystem;

Runtime::Runtime()
    : store_(std::make_unique<Store>()),
      app_(log_),
      physics_(std::make_unique<Physics>(*this)),
      scheduler_(std::make_unique<Scheduler>(time_, log_)) {
    // Id 0 is the empty tag. index_tag and unindex_tag pass over it, so objects without a tag are
    // in no index, and objects_tagged also borrows this entry for the empty answer to an unknown
    // tag.
    tags_.emplace_back();
    tag_ids_.emplace("", 0);
}

// Loops over a copy of roots_, since destroy_now erases each root from the original.
Runtime::~Runtime() {
    // Components go before the physics world and the scheduler they talk to.
    for (auto& r : std::vector(roots_)) destroy_now(r.get());
    roots_.clear();
}

// --- project and scenes ------------------------------------------------------------------

namespace {
// {"scenes": ["name", ...]} into names; false, with names untouched, for any other shape.
bool read_build_list(const json& j, std::vector<std::string>& names) {
    // For anything but an object the iterator is just end(); the test below returns before it
    // would be dereferenced.
    auto scenes = j.is_object() ? j.find("scenes") : j.end();
    if (!j.is_object() || scenes == j.end() || !scenes->is_array()) return false;
    std::vector<std::string> read;
    for (const auto& s : *scenes) {
        if (!s.is_string()) return false;
        read.push_back(s.get<std::string>());
    }
    names = std::move(read);
    return true;
}
}  // namespace

// Carries on after a failure, so one log entry reports both asset and build list errors. When the
// build list cannot be read, build_list_ keeps what it held before.
bool Runtime::load_project() {
    std::string errors;
    bool ok = assets_.load(scenes_folder_, errors);
    fs::path build = fs::path(scenes_folder_) / "build.json";
    json j;
    std::string error;
    if (!read_json_file(build.string(), j, error)) {
        errors += error + "\n";
        ok = false;
    } else if (!read_build_list(j, build_list_)) {
        errors +=
            build.string() + ": expected {\"scenes\": [names]}, found " + json_excerpt(j) + "\n";
        ok = false;
    }
    // Cuts the newline that ends the last message; the test for empty keeps size() - 1 from
    // wrapping round.
    if (!ok) log_.error(errors.substr(0, errors.empty() ? 0 : errors.size() - 1));
    return ok;
}

// A name listed twice resolves to its first place; -1 means it is not listed.
int Runtime::build_index(std::string_view name) const {
    for (std::size_t i = 0; i < build_list_.size(); ++i)
        if (build_list_[i] == name) return static_cast<int>(i);
    return -1;
}

// Only records the request: end_of_frame makes the switch, so the caller's scene lives on to the
// end of the frame. A later request replaces one still pending, whose handle is then no longer
// advanced.
std::shared_ptr<SceneLoad> Runtime::load_scene(std::string_view name) {
    auto load = std::make_shared<SceneLoad>();
    load->scene = std::string(name);
    if (build_index(name) < 0) {
        log_.error("Scene '" + std::string(name) + "' is not in the build list");
        load->failed = true;
        return load;
    }
    load->progress = 0.9f;
    pending_load_ = load;
    pending_load_frames_ = 0;
    return load;
}

std::shared_ptr<SceneLoad> Runtime::load_scene(int index) {
    if (index < 0 || index >= static_cast<int>(build_list_.size())) {
        log_.error("Scene with build index " + std::to_string(index) + " is not in the build list");
        auto load = std::make_shared<SceneLoad>();
        load->failed = true;
        return load;
    }
    return load_scene(build_list_[index]);
}

// Makes the same request as load_scene, then sets its progress back and adds a countdown for
// end_of_frame. A failed request returns first, leaving the countdown of an earlier pending load
// alone.
std::shared_ptr<SceneLoad> Runtime::load_scene_async(std::string_view name) {
    auto load = load_scene(name);
    if (load->failed) return load;
    load->progress = 0;
    pending_load_frames_ = 4;  // frames over which the progress rises to 0.9
    return load;
}

// Switches at once, unlike load_scene, and so tears down the current objects during the call. The
// build list is checked here; load_scene_file_now takes any path.
bool Runtime::load_scene_now(std::string_view name, std::string& errors) {
    if (build_index(name) < 0) {
        errors = "scene \"" + std::string(name) + "\" is not in the build list";
        return false;
    }
    fs::path file = fs::path(scenes_folder_) / (std::string(name) + ".json");
    return load_scene_file_now(file.string(), name, errors);
}

bool Runtime::load_scene_file_now(const std::string& path, std::string_view name,
                                  std::string& errors) {
    // Declared outside the block so that j is already destroyed when malloc_trim runs; memory the
    // tree still held could not be given back.
    bool loaded = false;
    {
        json j;
        if (!read_json_file(path, j, errors)) return false;
        loaded = load_scene_json_now(j, name, errors, path);
    }
    // The file's text and tree, and what building the scene passed through, go back to the
    // system rather than staying with the allocator for as long as the scene plays.
    if (loaded) malloc_trim(0);
    return loaded;
}

// Builds the whole new tree before touching the old one, so a scene with errors leaves the current
// one playing.
bool Runtime::load_scene_json_now(const json& scene, std::string_view name, std::string& errors,
                                  const std::string& file) {
    std::vector<std::shared_ptr<SceneObject>> built;
    if (!build_tree(scene, name, errors, file, built)) return false;
    // The old objects end before the new roots are listed, so a lookup from their last callbacks
    // cannot reach the incoming scene.
    unload_all();
    // The sky and fog belong to the scene: a night one set leaves with it.
    render_ = {};
    active_scene_ = std::string(name);
    ++scene_counter_;
    for (auto& r : built) {
        r->scene_ = scene_counter_;
        add_root(r);
    }
    order_dirty_ = true;
    // A second pass, so that all roots are listed before the first is activated and can be found
    // from it. Activation may also mark a later root for destruction, which is then left inactive.
    for (auto& r : built)
        if (!r->destroy_pending_) r->activate_tree();
    return true;
}

// Collects first, because destroy_now erases from roots_. Looking at roots is enough:
// keep_across_loads puts its mark on the topmost object.
void Runtime::unload_all() {
    std::vector<std::shared_ptr<SceneObject>> leaving;
    for (auto& r : roots_)
        if (!r->kept_) leaving.push_back(r);
    for (auto& r : leaving) destroy_now(r.get());
    order_dirty_ = true;
}

void Runtime::switch_scene(const std::string& name) {
    std::string errors;
    if (!load_scene_now(name, errors)) {
        log_.error(errors);
        return;
    }
    log_.info("Loaded scene '" + name + "'");
}

// --- objects -----------------------------------------------------------------------------

SceneObject* Runtime::find(std::string_view path) const {
    // "A/B/C" looks for a root "A" and passes "B/C" to its own find. When several roots share the
    // name and the first lacks the rest, the search goes on to the next.
    auto slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    for (const auto& r : roots_) {
        if (r->name != root || r->destroy_pending_) continue;
        if (slash == std::string_view::npos) return r.get();
        if (auto* o = r->find(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

namespace {
// Depth first, parent before children. An inactive or dying object hides its whole subtree, so
// checking each object's own flag on the way down covers its ancestors too.
SceneObject* find_tag_in(const SceneObject& o, std::string_view tag) {
    if (!o.active_self() || o.destroy_pending()) return nullptr;
    if (o.tag() == tag) return const_cast<SceneObject*>(&o);
    for (const auto& c : o.children())
        if (auto* f = find_tag_in(*c, tag)) return f;
    return nullptr;
}

// Visits in the same order and skips the same subtrees as find_tag_in; the sorting in
// objects_tagged has to give this order as well.
void find_all_tag_in(const SceneObject& o, std::string_view tag, std::vector<SceneObject*>& out) {
    if (!o.active_self() || o.destroy_pending()) return;
    if (o.tag() == tag) out.push_back(const_cast<SceneObject*>(&o));
    for (const auto& c : o.children()) find_all_tag_in(*c, tag, out);
}

// Compares type descriptors by address, so a component matches by its exact type. Only the
// object's activity counts here, not whether the component itself is enabled.
Component* find_type_in(const SceneObject& o, const ComponentType& type, bool include_inactive) {
    if (!include_inactive && !o.active_self()) return nullptr;
    for (const auto& c : o.components())
        if (&c->type() == &type) return c.get();
    for (const auto& ch : o.children())
        if (auto* f = find_type_in(*ch, type, include_inactive)) return f;
    return nullptr;
}
}  // namespace

SceneObject* Runtime::find_with_tag(std::string_view tag) const {
    // Untagged objects are not indexed; walking here stops at the first match, where
    // objects_tagged would gather them all.
    if (tag.empty()) {
        for (const auto& r : roots_)
            if (auto* f = find_tag_in(*r, tag)) return f;
        return nullptr;
    }
    const auto& found = objects_tagged(tag);
    return found.empty() ? nullptr : found.front();
}

// Returns a copy, which the caller can keep while the tree changes; the list behind objects_tagged
// is refilled by later lookups.
std::vector<SceneObject*> Runtime::find_all_with_tag(std::string_view tag) const {
    return objects_tagged(tag);
}

const std::vector<SceneObject*>& Runtime::objects_tagged(std::string_view tag) const {
    auto id = tag_ids_.find(tag);
    if (id == tag_ids_.end()) {
        tags_[0].found.clear();
        return tags_[0].found;
    }
    TagEntry& e = tags_[id->second];
    // The empty tag has no index to start from, so its list is gathered afresh on each call.
    if (!id->second) {
        e.found.clear();
        for (const auto& r : roots_) find_all_tag_in(*r, tag, e.found);
        return e.found;
    }
    if (e.found_at == tree_changes_) return e.found;
    e.found_at = tree_changes_;
    e.found.clear();
    // Active along the whole chain, not being destroyed, and below a listed root: what the
    // walk from the roots reaches.
    auto reached = [](const SceneObject* at) {
        for (;; at = at->parent_) {
            if (!at->active_ || at->destroy_pending_) return false;
            // Only add_root sets rooted_, so a subtree still being built, or one that destroy_now
            // has taken out, is not reported.
            if (!at->parent_) return at->rooted_;
        }
    };
    for (SceneObject* o : e.objects)
        if (reached(o)) e.found.push_back(o);
    // The index is not in tree order, since unindex_tag moves entries about; fewer than two need
    // no ordering.
    if (e.found.size() < 2) return e.found;
    if (e.found.size() > 8) {
        // Many: one walk puts them in order at less cost than finding each one's places.
        e.found.clear();
        for (const auto& r : roots_) find_all_tag_in(*r, tag, e.found);
        return e.found;
    }
    // Depth-first order: by the places of the object and its ancestors among their siblings,
    // from the root down (an ancestor's places are a prefix of its descendants').
    auto place_in = [](const std::vector<std::shared_ptr<SceneObject>>& list,
                       const SceneObject* o) {
        auto it = std::find_if(list.begin(), list.end(),
                               [o](const std::shared_ptr<SceneObject>& p) { return p.get() == o; });
        return static_cast<std::uint32_t>(it - list.begin());
    };
    std::vector<std::pair<std::vector<std::uint32_t>, SceneObject*>> keyed;
    keyed.reserve(e.found.size());
    for (SceneObject* o : e.found) {
        std::vector<std::uint32_t> places;
        const SceneObject* at = o;
        for (; at->parent_; at = at->parent_)
            places.push_back(place_in(at->parent_->children_, at));
        places.push_back(place_in(roots_, at));
        // The climb collected places from the object upwards; comparison needs the root's place
        // first.
        std::reverse(places.begin(), places.end());
        keyed.emplace_back(std::move(places), o);
    }
    // Compares place by place: the second root is {1}, its first child {1, 0}, and a child of the
    // first root {0, 5}, which gives {0, 5}, {1}, {1, 0}. No two objects have the same places, so
    // the pointers never decide.
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) e.found[i] = keyed[i].second;
    return e.found;
}

// An id is the tag's index in tags_, so the entry and the map must grow together. The constructor
// took 0, so the first new tag gets 1.
std::uint32_t Runtime::tag_id(std::string_view tag) {
    auto it = tag_ids_.find(tag);
    if (it != tag_ids_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(tags_.size());
    tags_.emplace_back().name = std::string(tag);
    tag_ids_.emplace(std::string(tag), id);
    return id;
}

// Remembers the object's place in the list so that unindex_tag needs no search. The object must
// not be indexed already, or it would be listed twice.
void Runtime::index_tag(SceneObject& o) {
    if (!o.tag_) return;
    TagEntry& e = tags_[o.tag_];
    o.tag_place_ = static_cast<std::uint32_t>(e.objects.size());
    e.objects.push_back(&o);
    // A change of tag does not move tree_changes_ here, so the stamp is reset to have the next
    // lookup gather again.
    e.found_at = 0;
}

// Fills the gap with the last entry: taking A out of {A, B, C} leaves {C, B}, with C's place now
// 0. It reads tag_ and tag_place_, so it must run before the object's tag is changed.
void Runtime::unindex_tag(SceneObject& o) {
    if (!o.tag_) return;
    TagEntry& e = tags_[o.tag_];
    SceneObject* last = e.objects.back();
    e.objects[o.tag_place_] = last;
    last->tag_place_ = o.tag_place_;
    e.objects.pop_back();
    e.found_at = 0;
}

// Leaves order_dirty_ to the callers, which set it once their objects are in place.
void Runtime::add_root(std::shared_ptr<SceneObject> object) {
    object->rooted_ = true;
    roots_.push_back(std::move(object));
    ++tree_changes_;
}

// Searches all roots for an active match before accepting an inactive one, so an active component
// in the last root wins over an inactive one in the first.
Component* Runtime::find_component(const ComponentType& type, bool include_inactive) const {
    for (const auto& r : roots_)
        if (auto* f = find_type_in(*r, type, false)) return f;
    if (!include_inactive) return nullptr;
    for (const auto& r : roots_)
        if (auto* f = find_type_in(*r, type, true)) return f;
    return nullptr;
}

SceneObject& Runtime::create_object(std::string name, SceneObject* parent) {
    auto o = std::make_shared<SceneObject>(*this, std::move(name));
    if (parent) {
        o->parent_ = parent;
        o->active_in_hierarchy_ = parent->active_in_hierarchy_;
        o->scene_ = parent->scene_;
        parent->children_.push_back(o);
    } else {
        o->scene_ = scene_counter_;
        add_root(o);
    }
    order_dirty_ = true;
    return *o;
}

SceneObject* Runtime::instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation,
                                  SceneObject* parent) {
    const json* tree = assets_.template_tree(tmpl.name);
    if (!tree) {
        log_.error("No template named '" + tmpl.name + "'");
        return nullptr;
    }
    // Wraps the template in a scene of one object, so it is built by the same code as a scene
    // file.
    json scene = {{"objects", json::array({json{{"template", tmpl.name}}})}};
    std::vector<std::shared_ptr<SceneObject>> built;
    std::string errors;
    if (!build_tree(scene, active_scene_, errors, assets_.template_file(tmpl.name), built) ||
        built.empty()) {
        log_.error(errors);
        return nullptr;
    }
    auto root = built.front();
    if (parent) {
        root->parent_ = parent;
        root->refresh_active_in_hierarchy();
        root->scene_ = parent->scene_;
        parent->children_.push_back(root);
    } else {
        root->scene_ = scene_counter_;
        add_root(root);
    }
    // add_root counts the change for a root only; a subtree hung under a parent must outdate the
    // tag lookups too.
    ++tree_changes_;
    // Placed after the parent is linked and before activation, so code that activation runs finds
    // the object where it was asked for.
    root->set_position(position);
    root->set_rotation(rotation);
    order_dirty_ = true;
    if (root->active_in_hierarchy()) root->activate_tree();
    return root.get();
}

// The object stays in the tree until end_of_frame, but lookups by path or tag pass over it from
// now on, hence the change count. The weak handle allows for its going earlier, along with a
// parent.
void Runtime::destroy(SceneObject* object) {
    if (!object || object->destroy_pending_) return;
    object->destroy_pending_ = true;
    ++tree_changes_;
    destroys_.push_back(object->weak_from_this());
}

// The component stays attached until end_of_frame, though run_frame stops calling its frame step
// at once. Asking twice queues it once.
void Runtime::schedule_removal(Component* c) {
    if (!c || c->remove_pending_) return;
    c->remove_pending_ = true;
    removals_.push_back(c->weak_from_this());
}

void Runtime::keep_across_loads(SceneObject* object) {
    if (!object) return;
    while (object->parent_) object = object->parent_;
    object->kept_ = true;
}

// Ends every component of the subtree and takes it out of the hierarchy.
void Runtime::destroy_now(SceneObject* object) {
    // Holds the object through its own teardown, since the erase below drops the hierarchy's
    // ownership.
    auto keep = object->shared_from_this();
    ++teardowns_;
    std::vector<Component*> comps;
    object->get_all_in_children<Component>(comps, true);
    // Disables all components before destroying the first, so on_disable can still work with its
    // neighbours. The flag is cleared before the call, so a nested teardown does not disable the
    // component again.
    for (auto* c : comps) {
        if (c->live_enabled_) {
            c->live_enabled_ = false;
            c->on_disable();
        }
    }
    for (auto* c : comps) {
        scheduler_->stop_all(c);
        if (c->created_) c->on_destroy();
    }
    if (object->parent_) {
        std::erase(object->parent_->children_, keep);
        object->parent_ = nullptr;
        object->refresh_active_in_hierarchy();
    } else {
        std::erase(roots_, keep);
        object->rooted_ = false;
    }
    hierarchy_changed();
}

// --- the loop ----------------------------------------------------------------------------

void Runtime::collect_order() {
    std::vector<Component*> all;
    for (const auto& r : roots_) r->get_all_in_children<Component>(all, true);
    // Fills a new list instead of changing the old one, which a running frame may still hold. Its
    // three arrays run in parallel: index i is the same component in each.
    auto order = std::make_shared<FrameSteps>();
    unstarted_.clear();
    std::uint32_t index = 0;
    for (auto* c : all) {
        c->order_index_ = index++;
        if (c->type_->frame_step) {
            order->steps.push_back(c);
            order->guards.push_back(c->weak_from_this());
            order->objects.push_back(c->object_);
        }
        if (!c->started_) unstarted_.push_back(c->weak_from_this());
    }
    order_ = std::move(order);
    order_dirty_ = false;
    starts_pending_ = true;
}

void Runtime::component_enabled(Component* c) {
    if (!c->started_) starts_pending_ = true;
}

void Runtime::begin_pending_starts() {
    if (order_dirty_) collect_order();
    // Nothing listed can start unless something was enabled since the last look.
    if (unstarted_.empty() || !starts_pending_) return;
    // Cleared before the callbacks, so a component that an on_start enables sets it again and is
    // looked at next time.
    starts_pending_ = false;
    auto pending = unstarted_;
    for (auto& w : pending) {
        auto c = w.lock();
        if (!c || c->started_ || !c->is_active_and_enabled()) continue;
        c->started_ = true;
        c->on_start();
    }
    // Components that are not yet enabled stay listed and start in whichever later frame finds
    // them enabled.
    std::erase_if(unstarted_, [](const std::weak_ptr<Component>& w) {
        auto c = w.lock();
        return !c || c->started_;
    });
}

void Runtime::run_frame(float dt) {
    time_.unscaled_delta = dt;
    time_.unscaled_time += dt;
    // With a time_scale of 0 no game time passes and no fixed steps become due, but frame steps
    // still run and unscaled time goes on.
    time_.delta = dt * time_.time_scale;
    time_.time += time_.delta;
    ++time_.frame;
    input_.begin_frame();

    begin_pending_starts();

    physics_accumulator_ += time_.delta;
    int steps = 0;
    // With a fixed step of 0.02, a delta of 0.05 runs two steps and carries 0.01 over; another
    // 0.05 then makes 0.06 and runs three. The small tolerance keeps rounding from putting off a
    // step that is due.
    while (physics_accumulator_ >= time_.fixed_delta - 1e-7 && steps < 8) {
        physics_accumulator_ -= time_.fixed_delta;
        for (auto& step : fixed_steps_) step(time_.fixed_delta);
        physics_->step(time_.fixed_delta);
        ++steps;
    }
    if (steps == 8) physics_accumulator_ = 0;  // a very long frame does not pile up steps

    for (auto& step : service_steps_) step();

    if (order_dirty_) collect_order();
    // Holds this frame's list, so components added by a frame step wait for the next frame.
    auto order = order_;
    // Each component's flags follow its enable steps, which follow its object's activity.
    const std::uint64_t teardowns = teardowns_;
    const std::size_t count = order->steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Components and their objects lie all over memory and a frame step can be long: ask
        // for the flags (and the table of hooks) of one a few ahead while this one runs, and
        // for the front of its object (a frame step reads its position and activity there).
        if (i + 4 < count) {
            // Only addresses are computed here, and a prefetch does not fault on a stale one, so
            // this needs no look at the guard.
            const char* ahead = reinterpret_cast<const char*>(order->steps[i + 4]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Component) - 1);
            const char* object = reinterpret_cast<const char*>(order->objects[i + 4]);
            __builtin_prefetch(object + sizeof(std::weak_ptr<SceneObject>));
            __builtin_prefetch(object + 63);
        }
        Component* c = order->steps[i];
        // The raw pointer may dangle once something was torn down during the loop, so the guard
        // comes before any read of c. While the count stands still, the cost of asking the guard
        // is spared.
        if (teardowns_ != teardowns && order->guards[i].expired()) continue;
        if (!c->started_ || !c->live_enabled_ || c->remove_pending_) continue;
        c->on_frame();
    }

    scheduler_->resume_ready();
    end_of_frame();
}

void Runtime::end_of_frame() {
    scheduler_->resume_end_of_frame();

    // Takes the queue away first: removals that the callbacks below ask for go into the fresh one
    // and wait for the next frame.
    auto removals = std::move(removals_);
    removals_.clear();
    for (auto& w : removals) {
        auto c = w.lock();
        if (!c) continue;
        if (c->live_enabled_) {
            c->live_enabled_ = false;
            c->on_disable();
        }
        scheduler_->stop_all(c.get());
        if (c->created_) c->on_destroy();
        // The locked handle c keeps the component alive past this erase, to the end of the pass.
        std::erase(c->object_->components_, c);
        ++teardowns_;
        hierarchy_changed();
    }
    auto destroys = std::move(destroys_);
    destroys_.clear();
    for (auto& w : destroys)
        if (auto o = w.lock()) destroy_now(o.get());

    if (!pending_load_) return;
    auto load = pending_load_;
    // An async load reports 0.225, 0.45, 0.675 and 0.9 over four frames, so the switch comes at
    // the fifth frame's end at the earliest.
    if (pending_load_frames_ > 0) {
        --pending_load_frames_;
        load->progress = std::min(0.9f, load->progress + 0.9f / 4);
        return;
    }
    load->progress = 0.9f;
    if (!load->allow_activation) return;
    // Cleared before the switch, so that a load requested by the new scene as it activates is not
    // lost.
    pending_load_.reset();
    switch_scene(load->scene);
    load->progress = 1;
    load->done = true;
}

void Runtime::run_realtime(double max_seconds) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    auto last = start;
    while (!app_.quit_requested()) {
        auto now = clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // Caps the step: after a stall of two seconds the game moves on by 0.1 s, not by the whole
        // gap.
        run_frame(std::min(dt, 0.1f));
        if (max_seconds > 0 && std::chrono::duration<double>(now - start).count() >= max_seconds)
            break;
        // Counts from the start of the frame, for about 60 frames a second: after 5 ms of work it
        // sleeps some 11.7 ms, and after a frame over 16.7 ms not at all.
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
}

void Runtime::shutdown() {
    std::vector<Component*> all;
    for (const auto& r : roots_) r->get_all_in_children<Component>(all, true);
    // Weak handles, because an on_quit may destroy components further down the list.
    std::vector<std::weak_ptr<Component>> order;
    order.reserve(all.size());
    for (auto* c : all) order.push_back(c->weak_from_this());
    for (auto& w : order)
        if (auto c = w.lock(); c && c->created_) c->on_quit();
    // Flushed last, so that what the on_quit calls stored is included.
    store_->flush();
}

}  // namespace engine
