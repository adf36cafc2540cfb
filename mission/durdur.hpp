// The convoy stop: while the convoy's vehicle (tagged "engel") is in this zone, the six
// convoy vehicles are stopped for good (controller off, body frozen); 3 s later the gate
// opens, and 0.3 s after that the president appears.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Physics.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/VehicleController.hpp"

class durdur : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Rigidbody>> araclar;   // the convoy's bodies
    std::vector<engine::Ref<VehicleController>> arabalar;  // their controllers, same order
    engine::Ref<engine::Animator> kapi;                    // the gate
    engine::ObjectRef baskan;                              // the president

    void on_trigger_stay(const engine::Contact& c) override;
    static void describe(engine::Schema<durdur>& s);

  private:
    engine::Sequence gecikme();
};

// The vehicles stopped: entries 0 to 5 of both lists.
constexpr int kConvoySize = 6;
