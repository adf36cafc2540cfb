// The garage's paint panel: previews a colour on the shown vehicle and sells it for 1500
// coins. The previewed number "boya" is one value for all vehicles; what is bought is
// saved for the selected vehicle as "TruckColor" + "TruckID". When coins are short the saved
// paint stays and is shown again.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Schema.hpp"

class ColorPicker : public engine::Component {
  public:
    static constexpr int kPaintPrice = 1500;

    engine::ObjectRef parayok;          // coins are short
    std::vector<engine::Color> Colors;  // the garage palette, same order as the vehicles'
    engine::ObjectRef buy;              // the panel's buy button
    int sayi = 0;                       // previewed paint, from "boya" every frame

    void on_frame() override;
    void boysatinal(int boyano);
    void BuySetColor();
    static void describe(engine::Schema<ColorPicker>& s);

  private:
    // Colours the shown vehicle's paint material with palette entry n.
    void paint_shown_vehicle(int n);
};
