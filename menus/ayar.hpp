// The settings panel: graphics quality, the volume slider (its value is kept in "ses"), the
// on-screen driving control type and the wipe of every saved key.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class ayar : public engine::Component {
  public:
    engine::Ref<engine::Slider> volum;  // the volume slider

    void on_start() override;

    // --- button handlers ---
    void low();
    void med();
    void high();
    // The volume slider's value-change handler.
    void ses();
    // 0 buttons, 1 tilt, 2 steering wheel, 3 joystick; any other index changes nothing.
    void SetMobileController(int index);
    void delte();

    static void describe(engine::Schema<ayar>& s);
};
