// In a drift level: switches the vehicle controller package to its drift handling at start.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class driftac : public engine::Component {
  public:
    void on_start() override;
    static void describe(engine::Schema<driftac>&) {}
};
