/*
 * Recolours the set button pictures every frame from the index chosen() returns, so a colour given
 * to them elsewhere does not last; -1 matches no button and marks none.
 */
#include "menus/CurrentChoice.hpp"

#include <algorithm>

#include "engine/Runtime.hpp"
#include "sdk/Vehicles.hpp"

int CurrentChoice::chosen() const {
    const int last = static_cast<int>(Buttons.size()) - 1;
    // With three buttons, quality level 5 marks index 2. An empty row makes `last` -1, and
    // std::max keeps the upper bound from falling below the lower one.
    if (shows == "quality") return std::clamp(runtime().app().quality_level, 0, std::max(last, 0));
    if (shows == "controls")
        return static_cast<int>(sdk::Vehicles::of(runtime()).mobile_controller());
    if (shows == "section") return section.get() ? section.get()->_activeWindow : -1;
    return -1;
}

void CurrentChoice::on_frame() {
    const int now = chosen();
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (auto* picture = Buttons[i].get())
            picture->color = static_cast<int>(i) == now ? marked : engine::Color{};
}

void CurrentChoice::describe(engine::Schema<CurrentChoice>& s) {
    s.field("Buttons", &CurrentChoice::Buttons)
        .field("shows", &CurrentChoice::shows)
        .field("section", &CurrentChoice::section)
        .field("marked", &CurrentChoice::marked);
}
CURBSIDE_COMPONENT(CurrentChoice)
