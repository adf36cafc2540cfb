/*
 * Writes one of two words into its object's text when the toggle changes. Both words are schema
 * fields, so the defaults can be replaced per object.
 */
#include "menus/MilitaryToggleText.hpp"

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

void MilitaryToggleText::SetValue(bool value) {
    if (auto* text = object().get<engine::Text>()) text->text = value ? On : Off;
}

void MilitaryToggleText::describe(engine::Schema<MilitaryToggleText>& s) {
    s.field("On", &MilitaryToggleText::On)
        .field("Off", &MilitaryToggleText::Off)
        .handler("SetValue", &MilitaryToggleText::SetValue);
}
CURBSIDE_COMPONENT(MilitaryToggleText)
