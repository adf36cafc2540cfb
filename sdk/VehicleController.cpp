/*
 * Drives a vehicle from player input or along a route of points. Starting a vehicle measures its
 * wheel places and loads its upgrade levels. Before each physics step the runtime's shared fleet
 * calls every registered vehicle, which builds a fresh spec, chooses an input and passes both to
 * the drive model. The frame step then reads the body's velocity back into the speed fields, moves
 * the route on, turns the front wheel objects and reports slides. Both steps share `state_`.
 */
#include "sdk/VehicleController.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"

namespace {

constexpr float kDegToRad = 3.14159265f / 180;
constexpr float kMaxUpgradeLevel = 10;
constexpr float kSteerRate = 3;  // rad/s
// Sideways slip of the rear-right wheel above which the vehicle counts as sliding.
constexpr float kSlideSlip = 0.25f;

// The vehicles of a runtime, stepped before every physics step in the order they were made.
struct Fleet {
    std::vector<VehicleController*> vehicles;

    // Created on first use, and the physics step is registered only then, so vehicles are not
    // stepped twice. The step holds a bare pointer, so the fleet must live as long as the step can
    // run.
    static Fleet& of(engine::Runtime& rt) {
        if (auto* f = rt.service<Fleet>()) return *f;
        auto f = std::make_shared<Fleet>();
        Fleet* raw = f.get();
        rt.set_service<Fleet>(f);
        rt.add_fixed_step([raw](float dt) {
            // A step may not add or remove vehicles, but index anyway: cheap and safe.
            for (std::size_t i = 0; i < raw->vehicles.size(); ++i) raw->vehicles[i]->fixed_step(dt);
        });
        return *raw;
    }
};

// The key is the track name followed by the vehicle number, such as "Engine3". A negative number
// means no upgrades, and stored values are held to 0 to 10.
int level(const engine::Store& store, const char* track, int vehicle) {
    if (vehicle < 0) return 0;
    int l = store.get_int(track + std::to_string(vehicle));
    return std::clamp(l, 0, static_cast<int>(kMaxUpgradeLevel));
}

}  // namespace

CURBSIDE_COMPONENT(VehicleController)

void VehicleController::on_create() {
    package_ = &sdk::Vehicles::of(runtime());
    Fleet::of(runtime()).vehicles.push_back(this);
}

void VehicleController::on_destroy() {
    // Looks the fleet up without `of`, which would create a new one if none were left.
    if (auto* f = runtime().service<Fleet>()) std::erase(f->vehicles, this);
}

void VehicleController::on_start() {
    load_upgrades();
    // Wheel places on the chassis, from the wheel objects the template names.
    const engine::ObjectRef* refs[4] = {&FrontLeftWheel, &FrontRightWheel, &RearLeftWheel,
                                        &RearRightWheel};
    // Undoing the chassis rotation gives wheel offsets in the vehicle's own axes, so a vehicle
    // that starts out turned measures the same as one facing straight ahead.
    const engine::Quat back = object().rotation().inverse();
    for (int i = 0; i < 4; ++i) {
        engine::SceneObject* w = refs[i]->get();
        wheelsKnown_[i] = w != nullptr;
        if (!w) continue;
        engine::Vec3 local = back.rotate(w->position() - object().position());
        wheelX_[i] = local.x;
        wheelY_[i] = local.z;
    }
    for (int i = 0; i < 4; ++i) {
        if (wheelsKnown_[i]) continue;
        // No wheel object: wheels near the corners of the chassis collider.
        engine::Vec3 size{1.8f, 1, 4.2f};
        if (auto* box = object().get<engine::BoxCollider>()) size = box->size();
        // Even indices are left wheels and the first two are front ones. With the default size the
        // front left wheel lands at -0.756, 1.47.
        wheelX_[i] = (i % 2 == 0 ? -0.42f : 0.42f) * size.x;
        wheelY_[i] = (i < 2 ? 0.35f : -0.35f) * size.z;
    }
}

// The levels are copies: a change in the store takes effect only when this runs again.
void VehicleController::load_upgrades() {
    engineLevel_ = level(store(), "Engine", vehicleNumber);
    speedLevel_ = level(store(), "Speed", vehicleNumber);
    brakeLevel_ = level(store(), "Brake", vehicleNumber);
}

engine::Rigidbody* VehicleController::body() const { return object().get<engine::Rigidbody>(); }

// Built anew for each physics step, so edits to the tuning fields or a change of preset apply from
// the next step. Speeds go from km/h to m/s (90 becomes 25 before upgrades) and steering angles
// from degrees to radians. An upgrade level of 0 leaves its value unscaled.
sdk::VehicleSpec VehicleController::spec() const {
    const sdk::BehaviorPreset& p = package_ ? package_->preset() : sdk::BehaviorPreset{};
    sdk::VehicleSpec s;
    engine::Rigidbody* rb = body();
    // A kinematic body has no mass in Box2D: its field counts then.
    if (rb && !rb->is_kinematic() && rb->body())
        s.mass = static_cast<b2Body*>(rb->body())->GetMass();
    if (s.mass <= 0) s.mass = rb ? rb->mass() : 1200;
    s.power = power * 1000 * (1 + kEngineStep * engineLevel_);
    s.topSpeed = topSpeed / 3.6f * (1 + kSpeedStep * speedLevel_);
    s.reverseSpeed = reverseSpeed / 3.6f;
    s.brakeForce = brakeForce * 1000 * (1 + kBrakeStep * brakeLevel_);
    s.gripFront = grip * p.frontGrip;
    s.gripRear = grip * p.rearGrip;
    s.handbrakeGrip = p.handbrakeGrip;
    s.maxSteer = maxSteerAngle * p.steerAngle * kDegToRad;
    s.highSpeedSteer = highSpeedSteerAngle * p.steerAngle * kDegToRad;
    s.steerRate = kSteerRate * p.steerSpeed;
    s.counterSteer = p.counterSteer;
    s.traction = p.traction;
    s.drag = drag;
    s.allWheelDrive = allWheelDrive;
    for (int i = 0; i < 4; ++i) {
        s.wheelX[i] = wheelX_[i];
        s.wheelY[i] = wheelY_[i];
    }
    return s;
}

float VehicleController::wheel_slip(int wheel) const {
    if (wheel < 0 || wheel > 3) return 0;
    return state_.wheels[wheel].sidewaysSlip;
}

sdk::DriveInput VehicleController::route_input() const {
    sdk::DriveInput in;
    // With no point left to drive to, brakes fully until slower than 0.3 m/s, then lets go.
    if (routeIndex < 0 || routeIndex >= static_cast<int>(route.size())) {
        in.brake = std::fabs(state_.forwardSpeed) > 0.3f ? 1.f : 0.f;
        return in;
    }
    engine::Vec3 to = route[routeIndex] - object().position();
    float x = engine::dot(to, object().right());
    float y = engine::dot(to, object().forward());
    // Zero is straight ahead and positive is to the right, hence x before y.
    float angle = std::atan2(x, y);
    // The floor keeps the division below finite when maxSteerAngle is zero.
    float lock = std::max(maxSteerAngle * kDegToRad, 0.1f);
    in.steer = std::clamp(angle / lock, -1.f, 1.f);
    // Slower into sharp turns.
    float wanted = routeSpeed * std::clamp(1 - std::fabs(angle) / 1.5f, 0.3f, 1.f);
    // A point 0.75 rad off the nose halves a routeSpeed of 40 to 20. At 15 km/h that gives
    // throttle 0.5, and from 30 km/h full brake. The wanted speed never drops below 0.3 of
    // routeSpeed.
    float now = state_.forwardSpeed * 3.6f;
    if (now < wanted)
        in.throttle = std::clamp((wanted - now) / 10, 0.f, 1.f);
    else
        in.brake = std::clamp((now - wanted) / 10, 0.f, 1.f);
    return in;
}

void VehicleController::fixed_step(float dt) {
    engine::Rigidbody* rb = body();
    if (!started() || !rb || rb->is_kinematic() || !rb->body() || !object().active_in_hierarchy()) {
        // Clears the last step's slip, so a vehicle that is no longer simulated does not go on
        // counting as sliding.
        for (auto& w : state_.wheels) w = {};
        // A frozen car stands still, whatever it last read (a disabled one has no frame step
        // to notice).
        if (rb && rb->is_kinematic()) {
            speed = 0;
            state_.speed = state_.forwardSpeed = 0;
        }
        return;
    }
    // Box2D simulates the ground plane, so world x and z become the body's x and y.
    auto* b = static_cast<b2Body*>(rb->body());
    // The step starts from the velocity the game last gave the body.
    b->SetLinearVelocity({rb->velocity().x, rb->velocity().z});
    // The route wins over the player. With neither, or while disabled, the drive model still runs,
    // with the default input and `driven` false.
    sdk::DriveInput in;
    bool driven = false;
    if (enabled() && autoDrive) {
        in = route_input();
        driven = true;
    } else if (enabled() && canControl && package_) {
        in = package_->player_input(input(), store());
        driven = true;
    }
    // Published for readers outside this step, such as the truck's engine note.
    throttleInput = in.throttle;
    brakeInput = in.brake;
    steerInput = in.steer;
    handbrakeInput = in.handbrake;
    sdk::drive_step(*b, spec(), in, driven, state_, dt);
    // A disabled controller has no frame step; its speed still follows the car.
    if (!enabled()) speed = state_.speed * 3.6f;
}

void VehicleController::turn_wheel_objects() {
    float degrees = state_.steer / kDegToRad;
    for (engine::ObjectRef* ref : {&FrontLeftWheel, &FrontRightWheel})
        if (engine::SceneObject* w = ref->get())
            w->set_local_rotation(engine::Quat::from_euler({0, degrees, 0}));
}

void VehicleController::on_frame() {
    engine::Rigidbody* rb = body();
    engine::Vec3 v = rb ? rb->velocity() : engine::Vec3{};
    if (rb && rb->is_kinematic()) v = {};
    // Ground speed only: vertical movement does not count.
    speed = std::sqrt(v.x * v.x + v.z * v.z) * 3.6f;
    // Replaces the value from the physics step; `route_input` uses it to choose between throttle
    // and brake.
    state_.forwardSpeed = engine::dot(v, object().forward());

    if (autoDrive && routeIndex >= 0 && routeIndex < static_cast<int>(route.size())) {
        engine::Vec3 to = route[routeIndex] - object().position();
        to.y = 0;
        // A point counts as reached within 0.6 seconds of travel, but at least 3 units: 12 at 20
        // m/s. Height is ignored, so a point above or below the road can still be reached.
        float reach = std::max(3.f, std::fabs(state_.forwardSpeed) * 0.6f);
        if (to.length() < reach) {
            ++routeIndex;
            // Without looping, the index stays one past the end, which `route_input` answers by
            // braking to a stop.
            if (routeIndex >= static_cast<int>(route.size()) && loopRoute) routeIndex = 0;
        }
    }
    turn_wheel_objects();
    // A subclass whose slides are reported elsewhere turns this off. The slip is from the latest
    // physics step, and its sign is dropped so that slides to either side count.
    if (reports_slide())
        sdk::report_slide(driftManager.get(), isSliding,
                          std::fabs(wheel_slip(sdk::kRearRight)) > kSlideSlip, speed);
}
