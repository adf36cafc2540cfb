// A picture of the player's saved flag, once the profile exists; before that the image keeps
// what the scene gives it.
#pragma once
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class bayrak : public engine::Component {
  public:
    engine::Ref<engine::Image> defaulpol;
    std::vector<engine::Sprite> flags;  // by flag number

    void on_start() override;
    static void describe(engine::Schema<bayrak>& s);
};
