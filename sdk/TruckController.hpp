// The simple vehicle kit's truck: drives as the package's vehicles do (it is one, so
// missions stop and read it the same way) and adds an engine note whose pitch follows the
// revolutions of a simple automatic gearbox. Its slides are reported by its skid-mark
// wheels (sdk/WheelSkid.hpp), one per wheel, not by the truck itself.
#pragma once
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/VehicleController.hpp"

class TruckController : public VehicleController {
  public:
    engine::Ref<engine::AudioSource> engineSound;
    float minPitch = 0.6f;  // at idle
    float maxPitch = 1.8f;  // at the governed revolutions
    float idleRPM = 700;
    float maxRPM = 2600;
    int gears = 6;
    // runtime
    float currentSpeed = 0;  // km/h, what the wheels report
    float engineRPM = 0;
    int currentGear = 0;

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<TruckController>& s);

  protected:
    bool reports_slide() const override { return false; }
};
