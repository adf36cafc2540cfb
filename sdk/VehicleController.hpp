// The vehicle controller of the package: sits on a vehicle's root object beside its Rigidbody
// and box collider and drives it on the physics world (sdk/VehicleDynamics.hpp), from the
// player's input (canControl) or along a route of its own (autoDrive).
//
// Its per-vehicle values come from the vehicle template; on start it adds the garage's saved
// upgrades of its vehicle number ("Engine", "Speed", "Brake" + number, levels 0..10: each
// level a modest step of power, top speed or brake force) and, every step, the behaviour
// preset of the package.
//
// Disabled (a mission stops a convoy), it takes no input and no longer drives itself at
// once: the engine, brakes and steering let go and the car rolls to a stop on its tyres. A
// kinematic body (a frozen car) is left where it is.
//
// Each frame it reports its slide to the drift-score manager it holds, if any: sliding while
// the absolute sideways slip of the rear-right wheel is above 0.25.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "sdk/DriftReport.hpp"
#include "sdk/VehicleDynamics.hpp"

namespace engine {
class Rigidbody;
}

class VehicleController : public engine::Component {
  public:
    // --- the vehicle (template values) ---
    int vehicleNumber = -1;         // garage number for the upgrade keys; -1 none
    float power = 80;               // kW
    float topSpeed = 160;           // km/h
    float reverseSpeed = 30;        // km/h
    float brakeForce = 10;          // kN, all wheels together
    float grip = 1;                 // tyre friction coefficient
    float drag = 0.45f;             // air drag, N per (m/s)^2
    float maxSteerAngle = 35;       // degrees, at a standstill
    float highSpeedSteerAngle = 7;  // degrees, at top speed
    bool allWheelDrive = false;
    // Wheel objects (their positions on the chassis; front wheels turn with the steering).
    engine::ObjectRef FrontLeftWheel, FrontRightWheel, RearLeftWheel, RearRightWheel;

    // --- who drives ---
    bool canControl = true;  // takes the player's input
    bool autoDrive = false;  // drives itself along `route`
    std::vector<engine::Vec3> route;
    bool loopRoute = true;
    float routeSpeed = 30;  // km/h
    int routeIndex = 0;     // the route point it heads for

    engine::Ref<sdk::DriftReport> driftManager;

    // --- runtime ---
    float speed = 0;  // km/h over the ground
    float throttleInput = 0, brakeInput = 0, steerInput = 0;
    bool handbrakeInput = false;
    bool isSliding = false;  // the rear-right wheel slid in the last report

    void on_create() override;
    void on_start() override;
    void on_frame() override;
    void on_destroy() override;
    static void describe(engine::Schema<VehicleController>& s) { describe_controller(s); }
    // The controller's fields, for this type and the kit's truck built on it.
    template <class T>
    static void describe_controller(engine::Schema<T>& s);

    // Sideways slip of wheel 0..3 (front left, front right, rear left, rear right).
    float wheel_slip(int wheel) const;
    const sdk::DriveState& state() const { return state_; }
    // The handling in force now (upgrades and preset applied).
    sdk::VehicleSpec spec() const;
    // Speed along the chassis, km/h, negative backwards.
    float forward_speed() const { return state_.forwardSpeed * 3.6f; }
    // Upgrade levels read on start.
    int engineLevel() const { return engineLevel_; }
    int speedLevel() const { return speedLevel_; }
    int brakeLevel() const { return brakeLevel_; }
    // Rereads the saved upgrade levels (the garage after a purchase).
    void load_upgrades();

    // Run by the package before every physics step.
    void fixed_step(float dt);

  protected:
    // The kit's vehicles report differently; they override this (false: nothing to report).
    virtual bool reports_slide() const { return true; }

  private:
    sdk::DriveInput route_input() const;
    void turn_wheel_objects();
    engine::Rigidbody* body() const;

    sdk::Vehicles* package_ = nullptr;
    sdk::DriveState state_;
    int engineLevel_ = 0, speedLevel_ = 0, brakeLevel_ = 0;
    float wheelX_[4] = {-0.8f, 0.8f, -0.8f, 0.8f};
    float wheelY_[4] = {1.4f, 1.4f, -1.4f, -1.4f};
    bool wheelsKnown_[4] = {false, false, false, false};
};

// Level steps of the upgrades, as factors per level.
constexpr float kEngineStep = 0.06f;  // power
constexpr float kSpeedStep = 0.03f;   // top speed
constexpr float kBrakeStep = 0.06f;   // brake force

template <class T>
void VehicleController::describe_controller(engine::Schema<T>& s) {
    using V = VehicleController;
    s.template field<decltype(V::vehicleNumber)>("vehicleNumber", &V::vehicleNumber)
        .template field<decltype(V::power)>("power", &V::power)
        .template field<decltype(V::topSpeed)>("topSpeed", &V::topSpeed)
        .template field<decltype(V::reverseSpeed)>("reverseSpeed", &V::reverseSpeed)
        .template field<decltype(V::brakeForce)>("brakeForce", &V::brakeForce)
        .template field<decltype(V::grip)>("grip", &V::grip)
        .template field<decltype(V::drag)>("drag", &V::drag)
        .template field<decltype(V::maxSteerAngle)>("maxSteerAngle", &V::maxSteerAngle)
        .template field<decltype(V::highSpeedSteerAngle)>("highSpeedSteerAngle",
                                                          &V::highSpeedSteerAngle)
        .template field<decltype(V::allWheelDrive)>("allWheelDrive", &V::allWheelDrive)
        .template field<decltype(V::FrontLeftWheel)>("FrontLeftWheel", &V::FrontLeftWheel)
        .template field<decltype(V::FrontRightWheel)>("FrontRightWheel", &V::FrontRightWheel)
        .template field<decltype(V::RearLeftWheel)>("RearLeftWheel", &V::RearLeftWheel)
        .template field<decltype(V::RearRightWheel)>("RearRightWheel", &V::RearRightWheel)
        .template field<decltype(V::canControl)>("canControl", &V::canControl)
        .template field<decltype(V::autoDrive)>("autoDrive", &V::autoDrive)
        .template field<decltype(V::route)>("route", &V::route)
        .template field<decltype(V::loopRoute)>("loopRoute", &V::loopRoute)
        .template field<decltype(V::routeSpeed)>("routeSpeed", &V::routeSpeed)
        .template field<decltype(V::routeIndex)>("routeIndex", &V::routeIndex)
        .template field<decltype(V::driftManager)>("driftManager", &V::driftManager)
        .template field<decltype(V::speed)>("speed", &V::speed)
        .template field<decltype(V::throttleInput)>("throttleInput", &V::throttleInput)
        .template field<decltype(V::brakeInput)>("brakeInput", &V::brakeInput)
        .template field<decltype(V::steerInput)>("steerInput", &V::steerInput)
        .template field<decltype(V::handbrakeInput)>("handbrakeInput", &V::handbrakeInput)
        .template field<decltype(V::isSliding)>("isSliding", &V::isSliding);
}
