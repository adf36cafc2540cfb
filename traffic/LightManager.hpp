// Marks what kind of junction a scene has; the flags are for level designers, nothing reads
// them while the game runs.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class LightManager : public engine::Component {
  public:
    bool TCrossroad = false;
    bool standardCrossroad = false;
    static void describe(engine::Schema<LightManager>& s);
};
