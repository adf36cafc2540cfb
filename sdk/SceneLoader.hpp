// The scene-loader package: loads a scene by name behind a loading screen that shows the
// progress, and hands the switch to the loading screen's transition step.
//
//   if (auto* loader = runtime().service<sdk::SceneLoader>()) loader->load("gorev");
//
// The loading screen is an instance of the template "LoadingScreen", made on the first load
// and kept across scene loads; it is active only while a load is under way. Its first Slider
// shows the progress (0..1) and its first Text the percentage ("45%"). Once loading has
// reached 0.9 the package calls the transition step: the first component of the loading
// screen that is a SceneTransition. That step must allow the activation of the load when it
// is ready; without one the package allows it at once.
#pragma once
#include <memory>
#include <string>

#include "engine/Refs.hpp"

namespace engine {
class Runtime;
struct SceneLoad;
}  // namespace engine

namespace sdk {

// The step between a finished load and the switch, supplied by the game.
class SceneTransition {
  public:
    virtual ~SceneTransition() = default;
    // Called once per load, when the scene is loaded up to its switch. Setting
    // load->allow_activation = true switches at the end of that frame.
    virtual void begin_transition(std::shared_ptr<engine::SceneLoad> load) = 0;
};

class SceneLoader {
  public:
    virtual ~SceneLoader() = default;
    // Shows the loading screen and starts loading the scene asynchronously. A load asked for
    // while another is under way is ignored with a log line. A load that another scene
    // switch overtakes ends there, with its loading screen hidden.
    virtual void load(const std::string& scene) = 0;
    // Whether a load is under way (from load until the new scene is active or it failed).
    virtual bool loading() const = 0;
    // The scene load under way, or null.
    virtual std::shared_ptr<engine::SceneLoad> current() const = 0;
};

// The package itself: drives the loading screen from a runtime service step.
class LoadingScreenSceneLoader : public SceneLoader {
  public:
    explicit LoadingScreenSceneLoader(engine::Runtime& rt) : rt_(rt) {}
    void load(const std::string& scene) override;
    bool loading() const override { return load_ != nullptr; }
    std::shared_ptr<engine::SceneLoad> current() const override { return load_; }
    // One frame of the package: progress display, the transition step, the end of a load.
    void step();

  private:
    engine::SceneObject* screen();
    void show_progress(float progress);
    void finish();

    engine::Runtime& rt_;
    engine::ObjectRef screen_;
    std::shared_ptr<engine::SceneLoad> load_;
    int scene_at_start_ = 0;
    bool transition_started_ = false;
};

}  // namespace sdk
