#include "sdk/Panels.hpp"

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

namespace sdk {

engine::SceneObject& make_panel(engine::Runtime& rt, const std::string& name,
                                const std::string& title) {
    auto& panel = rt.create_object(name);
    add_text(panel, "Title", title);
    return panel;
}

void add_text(engine::SceneObject& panel, const std::string& name, const std::string& text) {
    auto& o = panel.runtime().create_object(name, &panel);
    o.add<engine::Text>().text = text;
}

void add_button(engine::SceneObject& panel, const std::string& name, const std::string& label,
                std::function<void()> on_click) {
    auto& o = panel.runtime().create_object(name, &panel);
    o.add<engine::Button>().add_listener(std::move(on_click));
    auto& l = panel.runtime().create_object("Label", &o);
    l.add<engine::Text>().text = label;
}

}  // namespace sdk
