// A parking zone with a delayed finish: the player's vehicle driving in shows the waiting
// indicator, and three seconds later the success panel replaces it, whether the vehicle
// stayed or not. The game keeps running.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class ParkingTrigger : public engine::Component {
  public:
    engine::ObjectRef bekle;   // waiting indicator
    engine::ObjectRef finish;  // success panel

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<ParkingTrigger>& s);

  private:
    engine::Sequence geciktir();
};
