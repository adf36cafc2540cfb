// A toggle drawn as a sliding switch: its animator plays "Enable" or "Disable".
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class MilitaryToggleSlider : public engine::Component {
  public:
    void SetValue(bool value);
    static void describe(engine::Schema<MilitaryToggleSlider>& s);
};
