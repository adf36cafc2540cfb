// The on-screen driving controls of the chosen control type (buttons, tilt by keys, steering
// wheel, joystick), worked with the mouse, and what they hold handed to the vehicle package.
#pragma once
#include <string>
#include <vector>

#include "engine/WidgetsLayout.hpp"
#include "sdk/Vehicles.hpp"

namespace engine {
class Runtime;
class Input;
}  // namespace engine

namespace frontend {

struct ControlBox {
    enum Kind { Button, Wheel, Stick, Tilt };
    std::string name;  // "Gas", "Brake", "Left", "Right", "Handbrake", "Wheel", "Stick", "Tilt"
    Kind kind = Button;
    engine::UiRect rect;  // reference units
    bool held = false;
    float x = 0, y = 0;  // a wheel's turn, a stick's or a tilt's position, -1..1
};

// The controls to show: those of the package's control type, while the player has a vehicle
// to drive. Empty otherwise.
std::vector<ControlBox> driving_controls(engine::Runtime& rt, engine::UiRect canvas);

// The mouse on the controls.
class TouchPad {
  public:
    // True when the press landed on a control (which then takes the drag).
    bool press(engine::Runtime& rt, engine::UiRect canvas, float x, float y);
    void drag(float x, float y);
    void release();
    // Tilt by keys: Q and E lean the device left and right, and it rights itself.
    void keys(engine::Runtime& rt, float dt);
    const sdk::TouchControls& state() const { return state_; }

  private:
    void apply(float x, float y);
    sdk::TouchControls state_;
    ControlBox held_;
    bool holding_ = false;
};

// One recorded line for a state ("touch\t..."), and its reading.
std::string touch_event(const sdk::TouchControls& t);
bool parse_touch(const std::string& fields, sdk::TouchControls& t);
bool same_touch(const sdk::TouchControls& a, const sdk::TouchControls& b);

}  // namespace frontend
