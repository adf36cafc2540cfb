// A corridor the player's vehicle must stay in: its sensor collider (tagged "sensor")
// leaving the corridor fails the mission.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class sensor : public engine::Component {
  public:
    engine::ObjectRef fail;  // failure panel

    void on_trigger_exit(const engine::Contact& c) override;
    static void describe(engine::Schema<sensor>& s);
};
