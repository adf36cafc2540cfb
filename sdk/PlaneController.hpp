// The plane of the vehicle package, seen from above: throttle, turning by banking, an
// altitude, take-off and landing on runways.
//
// The flight itself is `sdk::step_plane`, a plain function of the plane's handling, its state,
// the player's input and whether a runway is below, so the rules can be checked without a
// scene:
//   - on the ground the plane rolls and steers with its nose wheel; pulling up lifts it off
//     only over a runway and at the take-off speed or faster;
//   - close to the ground a descent flattens out to a gentle sink (the flare), so a plane
//     coming down under control settles onto the ground;
//   - in the air it banks towards the stick and turns by the bank; below the stall speed it
//     stalls: the nose drops, the plane sinks fast and pulling up does nothing;
//   - reaching the ground it lands only over a runway, no faster than the landing speed and
//     sinking gently; anything else is a crash.
//
// `PlaneController` is the component on the plane's root object (beside a kinematic
// Rigidbody and a trigger collider): it reads the keys (Up/Down throttle, Left/Right bank,
// W or Space climb, S descend) and the on-screen flight controls (`FlightTouch`: a throttle
// lever and a stick), moves the object, shows altitude and speed, and crashes when its
// collider meets a tall obstacle (tag "engel"). The speed gauge warns of a stall.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

namespace engine {
class Runtime;
}

namespace sdk {

struct PlaneSpec {
    float takeoffSpeed = 140;    // km/h: lift-off from a runway at this speed or above
    float stallSpeed = 110;      // km/h: below this the plane stalls in the air
    float landingSpeed = 170;    // km/h: the fastest touchdown that is still a landing
    float maxSinkRate = 6;       // m/s: the hardest touchdown that is still a landing
    float maxSpeed = 300;        // km/h at full throttle
    float acceleration = 0.35f;  // 1/s: how fast the speed follows the throttle
    float groundFriction = 40;   // km/h per second lost rolling with the throttle closed
    float throttleRate = 0.5f;   // throttle change per second of a held key
    float maxBank = 35;          // degrees
    float bankRate = 70;         // degrees per second
    float turnRate = 40;         // degrees per second of heading change at full bank
    float groundTurnRate = 30;   // degrees per second steering on the ground
    float climbRate = 12;        // m/s climbing or descending at full stick
    float stallSinkRate = 20;    // m/s sinking in a stall
    float ceiling = 150;         // m: the highest the plane goes
    float flareHeight = 10;      // m: below this a descent flattens out (ground effect)
    float flareSinkRate = 3;     // m/s: the fastest descent below flareHeight, unstalled
};

enum class PlaneMode { Ground, Air, Crashed };

struct PlaneState {
    PlaneMode mode = PlaneMode::Ground;
    float speed = 0;     // km/h over the ground
    float throttle = 0;  // 0..1
    float bank = 0;      // degrees, positive to the right
    float heading = 0;   // degrees about the vertical axis
    float altitude = 0;  // m above the ground
    float sinkRate = 0;  // m/s, positive while descending
    bool stalled = false;
};

struct PlaneInput {
    float throttle = 0;      // -1 closes, +1 opens the throttle (held keys)
    float steer = 0;         // -1 left .. +1 right
    float pitch = 0;         // -1 descend .. +1 climb
    float setThrottle = -1;  // 0..1: the lever puts the throttle there at once; < 0: none
};

// What the on-screen flight controls hold. The window writes it when it changes (recorded as
// a "flight" line); the stick is merged with the keys, the stronger wish winning. The lever
// is a setting the plane takes up on its next frame, so a tap on it counts however short.
struct FlightTouch {
    float lever = -1;  // a throttle setting 0..1 the plane has yet to take up; -1: none
    float bank = 0;    // the stick sideways: -1 left .. +1 right
    float climb = 0;   // the stick up (climb) or down (descend): -1 .. +1
};

// The runtime's flight controls, idle until written; made on first use.
FlightTouch& flight_touch(engine::Runtime& rt);

enum class PlaneEvent { None, TookOff, Landed, Crashed };

// One step of dt seconds. `over_runway`: whether a runway lies under the plane now.
PlaneEvent step_plane(const PlaneSpec& spec, PlaneState& state, const PlaneInput& input,
                      bool over_runway, float dt);

}  // namespace sdk

// The handling fields are those of sdk::PlaneSpec, set per plane in the scene.
class PlaneController : public engine::Component, public sdk::PlaneSpec {
  public:
    std::vector<engine::ObjectRef> runways;  // objects whose box collider is a runway
    bool canControl = true;
    engine::Ref<engine::Text> altitudeText;
    engine::Ref<engine::Text> speedText;
    engine::Ref<engine::Text> throttleText;

    // --- runtime (read by the level) ---
    float speed = 0;
    float altitude = 0;
    bool flying = false;
    bool stalled = false;
    bool crashed = false;
    int landings = 0;  // touchdowns on a runway since the level started

    void on_start() override;
    void on_frame() override;
    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<PlaneController>& s);

    const sdk::PlaneState& state() const { return state_; }
    // Whether the plane's position lies over one of the runways.
    bool over_runway() const;
    // Ends the flight as a crash (the level's obstacles and the controller itself).
    void Crash(const std::string& why);

  private:
    void Show();
    sdk::PlaneState state_;
};
