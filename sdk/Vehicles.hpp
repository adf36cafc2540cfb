// The vehicle controller package as the game sees it: package-wide settings (the on-screen
// control type, the behaviour preset) and the feed of the on-screen controls. The vehicles
// themselves are VehicleController components (sdk/VehicleController.hpp).
//
// The player's input is the keyboard (arrows or W/A/S/D, Space the handbrake), always, merged
// with the on-screen controls of the chosen type. The window draws those controls and writes
// what they hold with set_touch() every frame; scenarios write it with `vehicles touch`.
//
// One package per runtime (Vehicles::of); its settings last as long as the runtime does, so a
// preset chosen in one level holds in the next scene too, as the package's settings would.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Runtime;
class Input;
class Store;
}  // namespace engine

namespace sdk {

// On-screen driving controls, by the index the settings panel passes.
enum class ControlType { Buttons = 0, Tilt = 1, SteeringWheel = 2, Joystick = 3 };

// What the on-screen controls hold this frame.
struct TouchControls {
    // Buttons (every type has the pedals; Buttons also steers with left/right).
    bool gas = false, brake = false, left = false, right = false, handbrake = false;
    float tilt = 0;   // Tilt: the device's sideways acceleration in g, -1 (left) .. 1 (right)
    float wheel = 0;  // SteeringWheel: its turn, -1 (full left) .. 1 (full right)
    float joystickX = 0, joystickY = 0;  // Joystick: -1..1; x steers, up is gas, down brake
};

// What a driver asks of the vehicle for one step.
struct DriveInput {
    float throttle = 0;  // 0..1
    float brake = 0;     // 0..1; held at a standstill it engages reverse
    float steer = 0;     // -1 (left) .. 1 (right)
    bool handbrake = false;
};

// Handling of a behaviour preset, as factors on each vehicle's own values.
struct BehaviorPreset {
    std::string name;
    float frontGrip = 1;
    float rearGrip = 1;
    float steerAngle = 1;
    float steerSpeed = 1;
    float handbrakeGrip = 0.35f;  // rear grip left while the handbrake is pulled
    float counterSteer = 0;       // 0..1: how much the steering helps catch a slide
    float traction = 0.85f;       // engine force allowed, as a share of the driven tyres' grip
};

class Vehicles {
  public:
    virtual ~Vehicles() = default;

    // The package of the runtime; made (with the shipped presets) on first use.
    static Vehicles& of(engine::Runtime& rt);

    // Switches the on-screen controls to type 0..3; any other index changes nothing.
    virtual void set_mobile_controller(int index) = 0;
    virtual ControlType mobile_controller() const = 0;

    // Behaviour preset by number (0 standard, 1 comfortable, 2 drift, 3 sport); an index
    // outside the list changes nothing.
    virtual void set_behavior(int index) = 0;
    virtual int behavior() const = 0;
    virtual const BehaviorPreset& preset() const = 0;
    virtual const std::vector<BehaviorPreset>& presets() const = 0;

    // The on-screen controls' state; holds until written again.
    virtual void set_touch(const TouchControls& t) = 0;
    virtual const TouchControls& touch() const = 0;

    // The player's wishes this frame: the keyboard merged with the on-screen controls of the
    // current type (tilt scaled by the saved "accelSensibility").
    virtual DriveInput player_input(const engine::Input& keys,
                                    const engine::Store& store) const = 0;
};

// The package we ship.
class VehiclePackage : public Vehicles {
  public:
    VehiclePackage();
    void set_mobile_controller(int index) override;
    ControlType mobile_controller() const override { return control_; }
    void set_behavior(int index) override;
    int behavior() const override { return behavior_; }
    const BehaviorPreset& preset() const override { return presets_[behavior_]; }
    const std::vector<BehaviorPreset>& presets() const override { return presets_; }
    void set_touch(const TouchControls& t) override { touch_ = t; }
    const TouchControls& touch() const override { return touch_; }
    DriveInput player_input(const engine::Input& keys, const engine::Store& store) const override;

  private:
    ControlType control_ = ControlType::Buttons;
    int behavior_ = 0;
    std::vector<BehaviorPreset> presets_;
    TouchControls touch_;
};

// The test double: the shipped package that also remembers every settings call, so a
// scenario can check what the game asked for (`expect vehicles calls ...`).
class ScriptedVehicles : public VehiclePackage {
  public:
    void set_mobile_controller(int index) override;
    void set_behavior(int index) override;
    std::vector<std::string> calls;  // "SetMobileController 2", "SetBehavior 2"
};

}  // namespace sdk
