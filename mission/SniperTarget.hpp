// Someone in a sniper level: a target to take down or a civilian to spare. Stands still or
// goes along its route: back and forth, or round and round with `loop`. With `vehicle` it is
// someone at the wheel: the object is the vehicle (its collider the body), turned along the
// way it drives, and a hit stops it where it is, a wreck that still stops rounds. Anyone else
// hit drops: the object is switched off, so later rounds pass where it stood.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

class SniperTarget : public engine::Component {
  public:
    bool civilian = false;
    std::vector<engine::Vec3> route;  // world points in order; empty: stands
    float speed = 1.5f;               // metres per second along the route
    bool loop = false;                // from the last point on to the first again
    bool vehicle = false;

    bool down = false;

    void on_start() override;
    void on_frame() override;
    // A round met this one.
    void hit();
    static void describe(engine::Schema<SniperTarget>& s);

  private:
    size_t next_ = 1;
    int step_ = 1;
    void face(engine::Vec3 towards);
    void advance();
};
