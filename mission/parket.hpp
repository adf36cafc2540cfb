// A finish zone: the player's vehicle driving in pauses the game under the success panel.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class parket : public engine::Component {
  public:
    engine::ObjectRef finish;  // success panel

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<parket>& s);
};
