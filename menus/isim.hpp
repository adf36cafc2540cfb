// A button that goes to a scene behind the loading screen.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class isim : public engine::Component {
  public:
    void ac(std::string ad);
    static void describe(engine::Schema<isim>& s);
};
