/*
 * Loads scenes and creates objects by address on top of the runtime. Scene loads go straight
 * through, while instantiate_async only queues a request and hands back a handle. A later step,
 * run as a runtime service, creates the object, fills in the handle and, for tracked requests,
 * records the object in tracked_, the list release_instance consults before destroying anything.
 */
#include "sdk/Addressables.hpp"

#include <algorithm>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"

namespace sdk {

engine::WaitAwaitable wait_for(std::shared_ptr<InstantiateHandle> handle) {
    // The lambda keeps its own share of the handle, so the wait stays valid if the caller drops
    // theirs. A null handle counts as done, which ends the wait at once.
    auto done = [handle] { return !handle || handle->done; };
    return engine::until(done);
}

std::shared_ptr<engine::SceneLoad> TemplateAddressables::load_scene_async(
    const std::string& address, LoadSceneMode mode, bool activate_on_load, int priority) {
    last_priority_ = priority;
    if (mode == LoadSceneMode::Additive)
        rt_.log().warning("Addressables: additive scene loads are not supported; '" + address +
                          "' replaces the scene");
    auto load = rt_.load_scene_async(address);
    load->allow_activation = activate_on_load;
    return load;
}

std::shared_ptr<InstantiateHandle> TemplateAddressables::instantiate_async(
    const engine::TemplateRef& address, engine::SceneObject* parent, bool /*in_world_space*/,
    bool track_handle) {
    // A fresh template instance sits at the origin, so its world and local placements are the
    // same under any parent; in_world_space changes nothing here.
    auto handle = std::make_shared<InstantiateHandle>();
    handle->address = address.name;
    // Whether a parent was given is stored apart from the reference, so that step can tell a
    // request for the roots from one whose parent has since gone.
    requests_.push_back(
        {handle, engine::ObjectRef(parent), parent != nullptr, track_handle, rt_.time().frame});
    return handle;
}

void TemplateAddressables::step() {
    // Due requests are moved out before any object is made, so an instantiate_async call arriving
    // during creation can append to requests_ without disturbing a loop over it.
    std::vector<Request> due;
    std::erase_if(requests_, [&](Request& r) {
        // A request made in frame 7 stays queued while the frame is still 7 and completes in the
        // first step of frame 8 or later.
        if (r.frame >= rt_.time().frame) return false;
        due.push_back(std::move(r));
        return true;
    });
    for (auto& r : due) {
        auto* parent = r.parent.get();
        engine::SceneObject* made = nullptr;
        if (r.has_parent && (!parent || parent->destroy_pending())) {
            rt_.log().error("Addressables: the parent of '" + r.handle->address + "' is gone");
        } else if (!rt_.assets().template_tree(r.handle->address)) {
            rt_.log().error("Addressables: no asset at address '" + r.handle->address + "'");
        } else {
            made = rt_.instantiate(engine::TemplateRef{r.handle->address}, {}, {}, parent);
        }
        r.handle->result = engine::ObjectRef(made);
        r.handle->failed = made == nullptr;
        // Set on failure too, otherwise wait_for would never end; callers tell the outcomes apart
        // by failed or an unset result.
        r.handle->done = true;
        if (made && r.track) tracked_.push_back(engine::ObjectRef(made));
    }
}

bool TemplateAddressables::release_instance(engine::SceneObject* instance) {
    // Objects destroyed by other means leave empty references behind, which are dropped here so
    // the list does not keep growing.
    std::erase_if(tracked_, [](const engine::ObjectRef& o) { return !o; });
    auto it = std::find_if(
        tracked_.begin(), tracked_.end(),
        [instance](const engine::ObjectRef& o) { return instance && o.get() == instance; });
    if (it == tracked_.end()) {
        rt_.log().error("Addressables: release of an object that no tracked instantiation made");
        return false;
    }
    // With the entry gone, a second release of the same object takes the error path above.
    tracked_.erase(it);
    rt_.destroy(instance);
    return true;
}

namespace {

void install(engine::Runtime& rt, engine::RunMode) {
    auto assets = std::make_shared<TemplateAddressables>(rt);
    rt.set_service<Addressables>(assets);
    rt.add_service_step([assets] { assets->step(); });
}

// expect addressables priority N: the load priority of the last scene loaded by address.
void commands(engine::ScenarioRunner& runner) {
    runner.add_command(
        "expect addressables priority",
        [](engine::ScenarioRunner& r, const std::vector<std::string>& args) -> std::string {
            if (args.size() != 1) return "usage: expect addressables priority N";
            auto* assets = r.runtime().service<Addressables>();
            std::string found =
                assets ? std::to_string(assets->last_scene_priority()) : "no asset system";
            // The comparison is textual, so an argument of 05 does not match a priority of 5.
            if (found == args[0]) return {};
            return "expected scene load priority " + args[0] + ", found " + found;
        },
        true);
}

const bool registered = engine::register_extension({"addressables", install, commands});

}  // namespace

}  // namespace sdk
