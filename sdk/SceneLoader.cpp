/*
 * Drives one scene load at a time behind the loading screen. load() starts it with activation held
 * back, and step() then shows its progress each frame and, near the end, lets a transition or the
 * loader itself allow the switch. finish() drops the load and hides the screen, whether it was
 * done, failed or overtaken.
 */
#include "sdk/SceneLoader.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

namespace sdk {

namespace {
constexpr const char* kTemplate = "LoadingScreen";

// The newest scene among the loaded objects (scenes are numbered as they load).
int newest_scene(const engine::Runtime& rt) {
    int newest = 0;
    for (const auto& r : rt.roots()) newest = std::max(newest, r->scene());
    return newest;
}
}  // namespace

engine::SceneObject* LoadingScreenSceneLoader::screen() {
    // A screen already marked for destruction is not reused; a new one is made. Without the
    // template the result is null and loads run with no screen.
    if (auto* s = screen_.get(); s && !s->destroy_pending()) return s;
    if (!rt_.assets().template_tree(kTemplate)) return nullptr;
    auto* s = rt_.instantiate(engine::TemplateRef{kTemplate});
    if (!s) return nullptr;
    rt_.keep_across_loads(s);
    screen_ = engine::ObjectRef(s);
    return s;
}

void LoadingScreenSceneLoader::load(const std::string& scene) {
    if (load_) {
        rt_.log().info("Scene loader: '" + load_->scene + "' is still loading; '" + scene +
                       "' is ignored");
        return;
    }
    auto load = rt_.load_scene_async(scene);
    if (load->failed) return;  // the runtime has said why
    load->allow_activation = false;
    load_ = std::move(load);
    // Scenes are numbered upwards, so if this is 3 and step() later sees 4, a switch has happened.
    scene_at_start_ = newest_scene(rt_);
    transition_started_ = false;
    if (auto* s = screen()) s->set_active(true);
    show_progress(load_->progress);
}

void LoadingScreenSceneLoader::show_progress(float progress) {
    auto* s = screen_.get();
    if (!s) return;
    if (auto* bar = s->get_in_children<engine::Slider>(true)) bar->value = progress;
    // Rounded, not cut: 0.456 shows "46%".
    if (auto* text = s->get_in_children<engine::Text>(true))
        text->text = std::to_string(static_cast<int>(std::lround(progress * 100))) + "%";
}

void LoadingScreenSceneLoader::step() {
    if (!load_) return;
    if (load_->done || load_->failed) return finish();
    // Another load switched scenes first and took this one's place: stop waiting for it.
    if (newest_scene(rt_) > scene_at_start_) return finish();
    show_progress(load_->progress);
    // The flag keeps later frames from beginning the transition again while the load waits for its
    // switch.
    if (load_->progress < 0.9f || transition_started_) return;
    transition_started_ = true;
    if (auto* s = screen_.get()) {
        for (const auto& c : s->components()) {
            if (auto* transition = dynamic_cast<SceneTransition*>(c.get())) {
                transition->begin_transition(load_);
                // Activation is still held back here; the transition now has to allow it.
                return;
            }
        }
    }
    load_->allow_activation = true;
}

void LoadingScreenSceneLoader::finish() {
    show_progress(load_->done ? 1.0f : load_->progress);
    load_.reset();
    engine::set_active(screen_, false);
}

namespace {

void install(engine::Runtime& rt, engine::RunMode) {
    auto loader = std::make_shared<LoadingScreenSceneLoader>(rt);
    rt.set_service<SceneLoader>(loader);
    rt.add_service_step([loader] { loader->step(); });
}

const bool registered = engine::register_extension({"scene-loader", install, nullptr});

}  // namespace

}  // namespace sdk
