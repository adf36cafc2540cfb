// The addressable asset layer: scenes and objects loaded by address. A scene's address is
// its build-list name; an object's address is a template name (scenes/templates/NAME.json).
//
//   auto handle = assets->instantiate_async(reference, nullptr, false, true);
//   co_await sdk::wait_for(handle);     // inside a timed sequence
//   obj = handle->result;
//   ...
//   assets->release_instance(obj.get());
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Refs.hpp"
#include "engine/Sequence.hpp"

namespace engine {
class Runtime;
class SceneObject;
struct SceneLoad;
}  // namespace engine

namespace sdk {

// How a scene load by address treats the scenes already loaded.
enum class LoadSceneMode { Single, Additive };

// An object instantiation under way. done turns true on a later frame; result is then the
// new object, or unset when the address named no template (failed).
struct InstantiateHandle {
    std::string address;
    bool done = false;
    bool failed = false;
    engine::ObjectRef result;
};

// Waits (in a timed sequence) until the instantiation is done.
engine::WaitAwaitable wait_for(std::shared_ptr<InstantiateHandle> handle);

class Addressables {
  public:
    virtual ~Addressables() = default;
    // Starts loading the scene at the address. Only Single (replace the loaded scenes) is
    // supported; activate_on_load false holds the switch until the load's allow_activation
    // is set. priority orders loads in the asset system; the last one is kept for inspection.
    virtual std::shared_ptr<engine::SceneLoad> load_scene_async(const std::string& address,
                                                                LoadSceneMode mode,
                                                                bool activate_on_load,
                                                                int priority) = 0;
    // Starts creating an object from the template at the address, under parent (or at the
    // roots), keeping its world placement when in_world_space. A tracked handle lets
    // release_instance destroy the object later.
    virtual std::shared_ptr<InstantiateHandle> instantiate_async(const engine::TemplateRef& address,
                                                                 engine::SceneObject* parent,
                                                                 bool in_world_space,
                                                                 bool track_handle) = 0;
    // Destroys an object created by a tracked instantiation; false (and an error line) for any
    // other object.
    virtual bool release_instance(engine::SceneObject* instance) = 0;
    // The priority of the last scene load asked for (0 before any).
    virtual int last_scene_priority() const = 0;
};

// The layer over the runtime's scenes and templates. Instantiations complete on the frame
// after they are asked for, from a runtime service step.
class TemplateAddressables : public Addressables {
  public:
    explicit TemplateAddressables(engine::Runtime& rt) : rt_(rt) {}
    std::shared_ptr<engine::SceneLoad> load_scene_async(const std::string& address,
                                                        LoadSceneMode mode, bool activate_on_load,
                                                        int priority) override;
    std::shared_ptr<InstantiateHandle> instantiate_async(const engine::TemplateRef& address,
                                                         engine::SceneObject* parent,
                                                         bool in_world_space,
                                                         bool track_handle) override;
    bool release_instance(engine::SceneObject* instance) override;
    int last_scene_priority() const override { return last_priority_; }
    // Completes the instantiations asked for before this frame.
    void step();

  private:
    struct Request {
        std::shared_ptr<InstantiateHandle> handle;
        engine::ObjectRef parent;
        bool has_parent = false;
        bool track = false;
        std::int64_t frame = 0;  // the frame it was asked in
    };
    engine::Runtime& rt_;
    std::vector<Request> requests_;
    std::vector<engine::ObjectRef> tracked_;
    int last_priority_ = 0;
};

}  // namespace sdk
