// On a vehicle template: applies the vehicle's saved paint when the vehicle is created.
#pragma once
#include <string>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

class ColorLoader : public engine::Component {
  public:
    // Paint numbers 0 to 7 colour the body; any other leaves the template's colour.
    static constexpr int kPaints = 8;

    std::vector<engine::Color> Colors;  // this vehicle's palette, same order as the garage's
    engine::MaterialRef mat;            // carries the body colour
    std::string CarID;                  // the vehicle number, for "TruckColor" + CarID

    void on_start() override;
    static void describe(engine::Schema<ColorLoader>& s);
};
