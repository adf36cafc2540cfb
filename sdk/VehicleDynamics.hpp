// Top-down vehicle dynamics on the physics world's ground plane: a chassis body on four
// wheels. Each wheel pushes the chassis with its own tyre force: along its heading the engine,
// brakes and rolling resistance, across it a cornering force that grows with the wheel's slip
// and is capped by the tyre's grip, so the car understeers when the front wheels run out of
// grip first, oversteers when the rear ones do, and slides when both do. The engine delivers
// its power up to the top speed; air drag acts on the chassis; steering narrows with speed.
//
// Units: metres, seconds, kilograms, newtons, watts. Body axes: x to the right, y forward.
#pragma once
#include <array>

#include "sdk/Vehicles.hpp"

class b2Body;

namespace sdk {

// A vehicle's handling, after its upgrades and the behaviour preset are applied.
struct VehicleSpec {
    float mass = 1200;
    float power = 80000;                // W at the driven wheels
    float topSpeed = 45;                // m/s; the engine gives nothing beyond it
    float reverseSpeed = 8;             // m/s
    float brakeForce = 9000;            // N at full brake, all wheels together
    float gripFront = 1, gripRear = 1;  // tyre friction coefficients
    float handbrakeGrip = 0.35f;        // share of rear grip left with the handbrake pulled
    float maxSteer = 0.61f;             // rad, at a standstill
    float highSpeedSteer = 0.12f;       // rad, at top speed
    float steerRate = 3;                // rad/s the steering wheel turns the wheels
    float counterSteer = 0;             // 0..1
    float traction = 0.85f;             // engine force cap, share of the driven tyres' grip
    float drag = 0.45f;                 // N per (m/s)^2
    float rolling = 0.015f;             // share of the weight
    bool allWheelDrive = false;         // otherwise rear-wheel drive
    std::array<float, 4> wheelX{-0.8f, 0.8f, -0.8f, 0.8f};  // FL, FR, RL, RR
    std::array<float, 4> wheelY{1.4f, 1.4f, -1.4f, -1.4f};
};

struct WheelState {
    float steer = 0;         // rad, positive to the right
    float sidewaysSlip = 0;  // sideways speed of the tyre over its speed; 0 while gripping
    float forwardSlip = 0;   // locked or spinning share, -1..1
    float lateralForce = 0;  // N
    bool sliding = false;    // the cornering force is at the grip limit
};

enum class Gear { Forward = 1, Reverse = -1 };

struct DriveState {
    std::array<WheelState, 4> wheels;  // FL, FR, RL, RR
    float steer = 0;                   // current steering angle of the front wheels, rad
    float forwardSpeed = 0;            // m/s along the chassis, negative backwards
    float speed = 0;                   // m/s over the ground
    float engineLoad = 0;              // 0..1, share of the engine's force in use
    Gear gear = Gear::Forward;
};

constexpr int kFrontLeft = 0, kFrontRight = 1, kRearLeft = 2, kRearRight = 3;

// Steering angle the wheels may reach at a forward speed (m/s).
float steer_limit(const VehicleSpec& spec, float speed);

// One fixed step: turns the wheels towards the input, works out every tyre's force from the
// body's motion and applies them, with the drag, to the body (Box2D integrates them in its
// next step). With `driven` false nobody drives: no engine, brakes or steering, the tyres and
// drag still act, so the vehicle rolls to a stop.
void drive_step(b2Body& body, const VehicleSpec& spec, const DriveInput& input, bool driven,
                DriveState& state, float dt);

}  // namespace sdk
