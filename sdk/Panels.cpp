#include "sdk/Panels.hpp"

#include <algorithm>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "engine/WidgetsLayout.hpp"

namespace sdk {

namespace {

// The dialog's box fits the column its texts and buttons make in the middle of the window
// (each at the automatic layout's own size), with a margin around it.
void fit_box(engine::SceneObject& panel) {
    engine::SceneObject* box = panel.find("Box");
    if (!box) return;
    float w = 0, h = 0;
    int items = 0;
    for (const auto& ch : panel.children()) {
        if (ch.get() == box || ch->name == "Backdrop") continue;
        float iw = 320, ih = 56;  // a button
        if (!ch->get<engine::Button>()) {
            auto* t = ch->get<engine::Text>();
            iw = std::clamp(static_cast<float>(t ? t->text.size() : 0) * 13 + 32, 200.f, 1000.f);
            ih = 40;
        }
        w = std::max(w, iw);
        h += ih;
        ++items;
    }
    auto* l = box->get<engine::Layout>();
    l->width = std::min(w + 80, engine::kReferenceWidth - 40);
    l->height = std::min(h + 10 * static_cast<float>(std::max(items - 1, 0)) + 64,
                         engine::kReferenceHeight - 40);
}

}  // namespace

engine::SceneObject& make_panel(engine::Runtime& rt, const std::string& name,
                                const std::string& title) {
    auto& panel = rt.create_object(name);
    // A dialog in front of the game: the backdrop dims everything behind it and takes the
    // clicks meant for what it covers, so only the dialog's own buttons answer.
    auto& backdrop = rt.create_object("Backdrop", &panel);
    auto& cover = backdrop.add<engine::Layout>();
    cover.anchor = "backdrop";
    cover.order = -2;
    backdrop.add<engine::Image>().color = engine::Color{0.02f, 0.03f, 0.06f, 0.7f};
    auto& box = rt.create_object("Box", &panel);
    auto& frame = box.add<engine::Layout>();
    frame.order = -1;
    add_text(panel, "Title", title);
    return panel;
}

void add_text(engine::SceneObject& panel, const std::string& name, const std::string& text) {
    auto& o = panel.runtime().create_object(name, &panel);
    o.add<engine::Text>().text = text;
    fit_box(panel);
}

void add_button(engine::SceneObject& panel, const std::string& name, const std::string& label,
                std::function<void()> on_click) {
    auto& o = panel.runtime().create_object(name, &panel);
    o.add<engine::Button>().add_listener(std::move(on_click));
    auto& l = panel.runtime().create_object("Label", &o);
    l.add<engine::Text>().text = label;
    fit_box(panel);
}

}  // namespace sdk
