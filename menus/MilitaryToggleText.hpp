// A toggle drawn as a word: its own text reads On or Off.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class MilitaryToggleText : public engine::Component {
  public:
    std::string On = "On";
    std::string Off = "Off";

    void SetValue(bool value);
    static void describe(engine::Schema<MilitaryToggleText>& s);
};
