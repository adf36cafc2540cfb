// A stand-in for a sliding vehicle: reports `sliding` and `speed` to its drift-score manager
// every frame, exactly as the package's vehicles do. Scenarios and level designers script a
// slide with it without driving one.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "sdk/DriftReport.hpp"

class SlideReporter : public engine::Component {
  public:
    engine::Ref<sdk::DriftReport> manager;
    bool sliding = false;   // what the vehicle would decide this frame
    float speed = 0;        // km/h
    bool reported = false;  // the flag carried to the next frame's report

    void on_frame() override;
    static void describe(engine::Schema<SlideReporter>& s);
};
