/*
 * Sets the listed buttons' interactable flag as the panel is enabled or disabled, or when the
 * EnableButtons handler is called.
 */
#include "menus/DefaultPanel.hpp"

void DefaultPanel::EnableButtons(bool enable) {
    engine::for_each_set(Buttons, [enable](engine::Button* b) { b->interactable = enable; });
}

void DefaultPanel::describe(engine::Schema<DefaultPanel>& s) {
    s.field("Buttons", &DefaultPanel::Buttons)
        .handler("EnableButtons", &DefaultPanel::EnableButtons);
}
CURBSIDE_COMPONENT(DefaultPanel)
