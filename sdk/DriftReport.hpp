// The receiving end of the slide report: the drift-score manager of a drift level derives from
// it, and every vehicle that slides (the vehicle controller, the kit's skid-mark wheels) holds
// one as a scene reference. A vehicle without one reports nothing.
#pragma once
#include "engine/Component.hpp"

namespace sdk {

class DriftReport : public engine::Component {
  public:
    // Written by the reporting vehicle every frame, before it calls StartDrfit or StopDrift.
    float speed = 0;              // km/h
    bool isDriftingTemp = false;  // the vehicle was sliding in the previous frame

    // Called every frame the vehicle slides.
    virtual void StartDrfit() = 0;
    // Called every frame the vehicle does not slide.
    virtual void StopDrift() = 0;
};

// One frame's report, in the order the manager relies on: the previous frame's sliding flag,
// then the speed, then the new flag decides StartDrfit or StopDrift. `sliding` is the
// reporter's own flag, carried from frame to frame. Nothing without a manager.
void report_slide(DriftReport* manager, bool& sliding, bool now_sliding, float speed_kmh);

}  // namespace sdk
