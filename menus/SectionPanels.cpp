/*
 * Hides the panel last shown, then shows the requested one and remembers its number.
 */
#include "menus/SectionPanels.hpp"

#include <string>

#include "engine/Log.hpp"

void SectionPanels::EnableWindow(int index) {
    const int count = static_cast<int>(Windows.size());
    // Hiding comes before showing because both may be the same panel: on_start and on_enable each
    // ask for panel 0, and the reverse order would leave it hidden. The range check covers the
    // initial -1.
    if (_activeWindow >= 0 && _activeWindow < count)
        engine::set_active(Windows[_activeWindow], false);
    // A negative index names no panel either: the same warning as one past the end.
    if (index >= 0 && index < count) {
        _activeWindow = index;
        engine::set_active(Windows[index], true);
        return;
    }
    log().warning("Window with index " + std::to_string(index) +
                  " doesn't exist. Windows count is " + std::to_string(count));
}

void SectionPanels::describe(engine::Schema<SectionPanels>& s) {
    s.field("Windows", &SectionPanels::Windows)
        .field("_activeWindow", &SectionPanels::_activeWindow)
        .handler("EnableWindow", &SectionPanels::EnableWindow);
}
CURBSIDE_COMPONENT(SectionPanels)
