// The runtime: owns time, input, the store, the log, the assets, physics, the loaded scenes
// and the timed sequences, and runs the frame loop. One per process in the game; tests make
// as many as they like.
//
// A frame (run_frame):
//   1. time advances by dt * time_scale; queued key changes become this frame's input
//   2. start steps of components that have not started
//   3. fixed physics steps for the scaled time accumulated (the fixed steps run before each,
//      then trigger and collision callbacks)
//      then the service steps (outside services deliver their queued events)
//   4. frame steps
//   5. timed sequences whose waits are over resume; then end-of-frame waits
//   6. removals and destroys take effect; then a requested scene load does
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Assets.hpp"
#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "engine/Time.hpp"

namespace engine {

class Physics;
class Scheduler;

// A scene load under way (asynchronous loads report progress over several frames).
struct SceneLoad {
    std::string scene;
    float progress = 0;            // 0..1; holds at 0.9 while activation is not allowed
    bool allow_activation = true;  // false holds the switch until it is set
    bool done = false;             // true once the new scene is the active one
    bool failed = false;           // no such scene, or its file is broken
};

struct RenderSettings {
    Color fog_color{0.5f, 0.5f, 0.5f, 1};
    MaterialRef skybox;
};

class Runtime {
  public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Log& log() { return log_; }
    Store& store() { return *store_; }
    void set_store(std::unique_ptr<Store> s) { store_ = std::move(s); }
    Input& input() { return input_; }
    const Time& time() const { return time_; }
    void set_time_scale(float s) { time_.time_scale = s; }
    Assets& assets() { return assets_; }
    Application& app() { return app_; }
    Physics& physics() { return *physics_; }
    Scheduler& scheduler() { return *scheduler_; }
    RenderSettings& render() { return render_; }

    // Outside services (ads, analytics, ...) by interface type; nullptr when none is set.
    template <class T>
    T* service() const {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    void set_service(std::shared_ptr<T> s) {
        services_[typeid(T)] = std::static_pointer_cast<void>(std::move(s));
    }
    // A step run every frame after the physics steps, before the frame steps: services whose
    // callbacks belong on the main thread deliver them from here.
    void add_service_step(std::function<void()> step) { service_steps_.push_back(std::move(step)); }
    // A step run right before each fixed physics step, given its duration: forces that act
    // over the step (a vehicle's engine and tyres) are applied here.
    void add_fixed_step(std::function<void(float)> step) {
        fixed_steps_.push_back(std::move(step));
    }

    // --- scenes ---
    // Folder holding the scene files (NAME.json), assets.json and templates/.
    void set_scenes_folder(std::string folder) { scenes_folder_ = std::move(folder); }
    const std::string& scenes_folder() const { return scenes_folder_; }
    // Reads build.json (the build list) and the assets; errors go to the log.
    bool load_project();
    void set_build_list(std::vector<std::string> names) { build_list_ = std::move(names); }
    const std::vector<std::string>& build_list() const { return build_list_; }
    int build_index(std::string_view name) const;

    // Switches to a scene at the end of the current frame, replacing every loaded object
    // except those kept across loads. Unknown names log an error and change nothing.
    std::shared_ptr<SceneLoad> load_scene(std::string_view name);
    std::shared_ptr<SceneLoad> load_scene(int build_index);
    // As load_scene, but progress rises over several frames before the switch.
    std::shared_ptr<SceneLoad> load_scene_async(std::string_view name);
    void reload_scene() { load_scene(active_scene_); }
    const std::string& active_scene() const { return active_scene_; }
    // Replaces the loaded scenes now with a scene file's content (tests, scenarios). The
    // file is checked first; on error nothing changes and the errors are returned.
    bool load_scene_file_now(const std::string& path, std::string_view name, std::string& errors);
    bool load_scene_now(std::string_view name, std::string& errors);
    // Builds a scene from JSON (tests build tiny scenes this way).
    bool load_scene_json_now(const json& scene, std::string_view name, std::string& errors,
                             const std::string& file = "(scene)");

    // --- objects ---
    const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }
    // Object at a "/"-separated path from a root, or nullptr.
    SceneObject* find(std::string_view path) const;
    // First active object with the tag.
    SceneObject* find_with_tag(std::string_view tag) const;
    std::vector<SceneObject*> find_all_with_tag(std::string_view tag) const;
    // What find_all_with_tag gives (every object with the tag that is active in the
    // hierarchy and not being destroyed, depth first from the roots), read from the index of
    // objects by tag instead of a walk over the tree; worked out again only after a tag, an
    // activity or the hierarchy changed. The list stays as it is until the next call for the
    // same tag. The empty tag is not indexed: it gives what the walk gives.
    const std::vector<SceneObject*>& objects_tagged(std::string_view tag) const;
    // First component of type T on an active object (inactive ones too when asked).
    template <class T>
    T* find_component(bool include_inactive = false) const;
    template <class T>
    std::vector<T*> find_components(bool include_inactive = false) const;
    Component* find_component(const ComponentType& type, bool include_inactive) const;

    // New empty object at the roots (or under parent), active.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    // New object tree from a template; nullptr (and an error line) when there is none.
    SceneObject* instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation,
                             SceneObject* parent = nullptr);
    SceneObject* instantiate(const TemplateRef& tmpl) { return instantiate(tmpl, {}, {}); }
    // Destroys the object and its children at the end of the frame.
    void destroy(SceneObject* object);
    // Keeps a root object when scenes are switched.
    void keep_across_loads(SceneObject* object);

    // --- the loop ---
    // Runs one frame of dt unscaled seconds.
    void run_frame(float dt);
    // Runs frames against the wall clock until quit is asked for (or max_seconds pass).
    void run_realtime(double max_seconds = 0);
    // Calls on_quit on every component, then flushes the store.
    void shutdown();

    // Called by components and objects; not for game code.
    // A parent or the components of an object changed: the frame-step order is collected again.
    void hierarchy_changed() {
        order_dirty_ = true;
        ++hierarchy_generation_;
        ++tree_changes_;
    }
    // An object's activity changed; the order stands, each component's own flags tell.
    void activity_changed() {
        ++hierarchy_generation_;
        ++tree_changes_;
    }
    // A component was told on_enable; one not started yet starts at the next start step.
    void component_enabled(Component* c);
    // Rises with every hierarchy_changed() (a parent, the components or the activity of an
    // object changed), so a reader that kept something derived from the object tree knows
    // when to look again: physics keeps which rigid body each collider belongs to.
    std::uint64_t hierarchy_generation() const { return hierarchy_generation_; }
    void schedule_removal(Component* c);

  private:
    friend class SceneObject;
    void collect_order();
    void begin_pending_starts();
    void end_of_frame();
    void switch_scene(const std::string& name);
    bool build_tree(const json& scene, std::string_view name, std::string& errors,
                    const std::string& file, std::vector<std::shared_ptr<SceneObject>>& out);
    void unload_all();
    void destroy_now(SceneObject* object);
    void add_root(std::shared_ptr<SceneObject> object);

    // The index of objects by tag. Entry 0 is the empty tag, whose objects are not listed.
    struct TagEntry {
        std::string name;
        std::vector<SceneObject*> objects;  // every object with the tag, in no order
        std::vector<SceneObject*> found;    // what objects_tagged gives, as of found_at
        std::uint64_t found_at = 0;         // tree_changes_ when found was made; 0: never
    };
    std::uint32_t tag_id(std::string_view tag);
    void index_tag(SceneObject& object);
    void unindex_tag(SceneObject& object);

    Log log_;
    std::unique_ptr<Store> store_;
    mutable std::deque<TagEntry> tags_;
    std::map<std::string, std::uint32_t, std::less<>> tag_ids_;
    // Rises with every change of activity, hierarchy or destroy flags: a found list of an
    // older count is worked out again.
    std::uint64_t tree_changes_ = 1;
    Input input_;
    Time time_;
    Assets assets_;
    Application app_;
    RenderSettings render_;
    std::map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::function<void()>> service_steps_;
    std::vector<std::function<void(float)>> fixed_steps_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Scheduler> scheduler_;
    double physics_accumulator_ = 0;

    std::string scenes_folder_;
    std::vector<std::string> build_list_;
    std::string active_scene_;
    int scene_counter_ = 0;
    std::shared_ptr<SceneLoad> pending_load_;
    int pending_load_frames_ = 0;

    std::vector<std::shared_ptr<SceneObject>> roots_;  // kept objects first, then the scene's
    // The components whose type has a frame step, depth-first. Rebuilt, never changed in
    // place, so a loop over it holds the order it started with while components add or remove
    // others. The weak handles are read only after something was torn down mid-loop.
    struct FrameSteps {
        std::vector<Component*> steps;
        std::vector<std::weak_ptr<Component>> guards;
        std::vector<const SceneObject*> objects;  // each step's object, to ask for it ahead
    };
    std::shared_ptr<const FrameSteps> order_;
    // Components not started yet, in frame-step order; looked at only after something was
    // enabled.
    std::vector<std::weak_ptr<Component>> unstarted_;
    bool starts_pending_ = true;
    bool order_dirty_ = true;
    // Rises whenever components are destroyed or removed.
    std::uint64_t teardowns_ = 0;
    std::uint64_t hierarchy_generation_ = 0;
    std::vector<std::weak_ptr<Component>> removals_;
    std::vector<std::weak_ptr<SceneObject>> destroys_;
};

// --- templates that need the full types -------------------------------------------------

template <class T>
T* SceneObject::get() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::shared_ptr<T> SceneObject::get_shared() const {
    for (const auto& c : components_)
        if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
}

template <class T>
T* SceneObject::get_in_children(bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return nullptr;
    if (auto* t = get<T>()) return t;
    for (const auto& ch : children_)
        if (auto* t = ch->get_in_children<T>(include_inactive)) return t;
    return nullptr;
}

template <class T>
void SceneObject::get_all_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& ch : children_) ch->get_all_in_children<T>(out, include_inactive);
}

template <class T>
T& SceneObject::add() {
    const ComponentType* type = Registry::instance().find(typeid(T));
    auto c = std::make_shared<T>();
    T& ref = *c;
    add_component(std::move(c), *type);
    return ref;
}

template <class T>
T* Runtime::find_component(bool include_inactive) const {
    for (const auto& r : roots_)
        if (auto* t = r->get_in_children<T>(false)) return t;
    if (!include_inactive) return nullptr;
    for (const auto& r : roots_)
        if (auto* t = r->get_in_children<T>(true)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Runtime::find_components(bool include_inactive) const {
    std::vector<T*> out;
    for (const auto& r : roots_) r->get_all_in_children<T>(out, include_inactive);
    return out;
}

template <class T>
Ref<T>::Ref(T* c) : ComponentRefBase(c ? c->shared_from_this() : nullptr) {}

}  // namespace engine
