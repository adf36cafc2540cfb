// Someone in a sniper level: a target to take down or a civilian to spare. Stands still or
// walks its route back and forth; a hit drops it (the object is switched off, so later shots
// pass where it stood).
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

class SniperTarget : public engine::Component {
  public:
    bool civilian = false;
    std::vector<engine::Vec3> route;  // world points walked in order, then back; empty: stands
    float speed = 1.5f;               // metres per second along the route

    bool down = false;

    void on_start() override;
    void on_frame() override;
    // A shot met this one.
    void hit();
    static void describe(engine::Schema<SniperTarget>& s);

  private:
    size_t next_ = 1;
    int step_ = 1;
};
