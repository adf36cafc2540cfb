// The simple vehicle kit's skid-mark wheel, on each wheel object of a kit truck: while its
// tyre slides (absolute sideways slip above 0.14) it lays its skid trail and smokes, and it
// reports the slide, with the truck's current speed, to the drift-score manager it holds.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/DriftReport.hpp"
#include "sdk/TruckController.hpp"

class WheelSkid : public engine::Component {
  public:
    engine::Ref<TruckController> vehicle;  // unset: the truck above this wheel
    int wheelIndex = 0;                    // 0 front left, 1 front right, 2 rear left, 3 rear right
    engine::ObjectRef skidTrail;
    engine::Ref<engine::ParticleSystem> smoke;
    engine::Ref<sdk::DriftReport> manager;
    bool isSkidding = false;  // runtime: slid in the last frame

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<WheelSkid>& s);
};
