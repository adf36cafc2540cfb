// The follow distance: watches how far the player's vehicle is from this object (the vehicle
// to follow). From 75 units on the warning shows and, a second later, a countdown from 10
// runs; at 0 the mission fails. Coming back within 75 units resets it. In follow mode, being
// within 10 units shows the perfect-following indicator.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/VehicleController.hpp"

class mesafe : public engine::Component {
  public:
    engine::ObjectRef other;               // the player's vehicle, found 2 s after the start
    engine::Ref<VehicleController> araba;  // its controller
    float timeLeft = 10;                   // countdown while too far
    engine::Ref<engine::Text> text;        // countdown display
    engine::Ref<engine::Text> mesafes;     // distance display
    engine::ObjectRef over;                // failure panel
    engine::ObjectRef bilgis;              // too-far warning
    bool saydir = false;
    engine::Ref<engine::AudioSource> ses;  // warning sound
    engine::Ref<mesafe> dosya;             // the distance watch the failure switches off
    bool ilk = false;                      // measuring has begun
    bool takipmodu = false;                // follow mode
    engine::ObjectRef mukemmel;            // perfect-following indicator

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<mesafe>& s);

  private:
    engine::Sequence gecikme();
    engine::Sequence sayac();
};

// Distances from which the vehicle is too far, and within which it follows perfectly.
constexpr float kTooFar = 75;
constexpr float kPerfect = 10;
