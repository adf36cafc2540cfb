/*
 * Passes a toggle's value on to the animator of its own object as one of two states; an object
 * without an animator ignores the value.
 */
#include "menus/MilitaryToggleSlider.hpp"

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

void MilitaryToggleSlider::SetValue(bool value) {
    auto* animator = object().get<engine::Animator>();
    if (!animator) return;
    animator->stop_playback();
    animator->play(value ? "Enable" : "Disable");
}

void MilitaryToggleSlider::describe(engine::Schema<MilitaryToggleSlider>& s) {
    s.handler("SetValue", &MilitaryToggleSlider::SetValue);
}
CURBSIDE_COMPONENT(MilitaryToggleSlider)
