// The on-screen controls, worked with the mouse or a finger: in a vehicle those of the chosen
// control type (buttons, tilt by keys, steering wheel, joystick), handed to the vehicle
// package; in a plane a throttle lever and a flight stick, handed to the plane controller.
#pragma once
#include <string>
#include <vector>

#include "engine/WidgetsLayout.hpp"
#include "sdk/PlaneController.hpp"
#include "sdk/Vehicles.hpp"

namespace engine {
class Runtime;
class Input;
}  // namespace engine

namespace frontend {

// The key that sounds the player's horn while held; the on-screen Horn button holds it too.
inline constexpr const char* kHornKey = "K";

struct ControlBox {
    enum Kind { Button, Wheel, Stick, Tilt, Lever };
    // "Gas", "Brake", "Left", "Right", "Handbrake", "Horn", "Wheel", "Stick", "Tilt"; in a
    // plane "Throttle" (a lever) and "FlightStick"
    std::string name;
    Kind kind = Button;
    engine::UiRect rect;  // reference units
    bool held = false;
    // A wheel's turn, a stick's or a tilt's position, -1..1; a lever's setting in y, 0..1.
    float x = 0, y = 0;
};

// The controls to show: those of the package's control type while the player has a vehicle
// to drive, the flight controls while the player flies a plane. Empty otherwise.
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
    // The recorded lines for what the controls hold now, where it differs from what was last
    // handed out (once before each frame; applied with apply_event, they reach the game). The
    // Horn button goes down and up as the horn key does.
    std::vector<std::string> changes();

  private:
    void apply(float x, float y);
    sdk::TouchControls state_, sent_;
    sdk::FlightTouch stick_, stick_sent_;  // the flight stick (lever always -1)
    float lever_ = -1;                     // a lever setting not handed out yet
    bool horn_ = false, horn_sent_ = false;
    ControlBox held_;
    bool holding_ = false;
    float grab_ = 0;  // how far from the lever handle's middle the pointer took it
};

// One recorded line for a state ("touch\t...", "flight\t..."), and its reading.
std::string touch_event(const sdk::TouchControls& t);
bool parse_touch(const std::string& fields, sdk::TouchControls& t);
bool same_touch(const sdk::TouchControls& a, const sdk::TouchControls& b);
std::string flight_event(const sdk::FlightTouch& t);
bool parse_flight(const std::string& fields, sdk::FlightTouch& t);
// A "flight" line's reading into the runtime's flight controls: the stick as it is, the
// lever only when the line sets it (a later stick line leaves a setting not yet taken up).
void apply_flight(const sdk::FlightTouch& line, sdk::FlightTouch& controls);

}  // namespace frontend
