// A scrolling background: the picture of its image slides sideways at `speed` texture widths
// per second of game time, from `start`, without wrapping.
#pragma once
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

class Parallax : public engine::Component {
  public:
    float speed = 0.5f;
    float start = 0;
    engine::Vec3 offset;  // the texture offset; only x and y are used

    void on_frame() override;
    static void describe(engine::Schema<Parallax>& s);
};
