/*
 * Turns a window number into the name of an animator state and plays it, so the animator does the
 * actual switching.
 */
#include "menus/MenuWindows.hpp"

#include <string>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

void MenuWindows::EnableWindow(int index) {
    const char* state = index == 0 ? "Default" : index == 1 ? "Preferences" : nullptr;
    // An unknown index is reported and leaves the animator as it was.
    if (!state) {
        log().warning("Window with index " + std::to_string(index) +
                      " doesn't exist. Windows count is 2");
        return;
    }
    if (auto* animator = object().get<engine::Animator>()) animator->play(state);
}

void MenuWindows::describe(engine::Schema<MenuWindows>& s) {
    s.handler("EnableWindow", &MenuWindows::EnableWindow);
}
CURBSIDE_COMPONENT(MenuWindows)
