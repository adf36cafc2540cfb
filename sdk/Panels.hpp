// Panels that the local stand-ins for outside services put on screen (the consent form, the
// review prompt, the leaderboard): plain objects with texts and buttons, made in code at the
// roots of the loaded scene, so they go with it.
#pragma once
#include <functional>
#include <string>

namespace engine {
class Runtime;
class SceneObject;
}  // namespace engine

namespace sdk {

// A root object NAME in front of everything: a dimming "Backdrop" over the whole window that
// keeps clicks from what lies behind, and a child "Title" showing title.
engine::SceneObject& make_panel(engine::Runtime& rt, const std::string& name,
                                const std::string& title);
// A child text NAME of the panel.
void add_text(engine::SceneObject& panel, const std::string& name, const std::string& text);
// A child button NAME with a "Label" child, whose click runs on_click.
void add_button(engine::SceneObject& panel, const std::string& name, const std::string& label,
                std::function<void()> on_click);

}  // namespace sdk
