// Switches a city section off once the player's vehicle drives into this zone (the part of
// the city the mission has left behind).
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class sehirkapat : public engine::Component {
  public:
    engine::ObjectRef sehir;  // the city section

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<sehirkapat>& s);
};
