// A spinning object: turns about its own axes by dir × speed degrees per second.
#pragma once
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class Rotator : public engine::Component {
  public:
    engine::ObjectRef target;  // its own object, set on start
    engine::Vec3 dir;          // axis and sense
    float speed = 100;

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<Rotator>& s);
};
