// The vehicle controller's physics on a bare ground plane: a small car (the garage's first
// vehicle) driven with the keyboard, frame by frame at a fixed 0.02 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "sdk/DriftReport.hpp"
#include "sdk/VehicleController.hpp"
#include "sdk/Vehicles.hpp"

using engine::json;

namespace {

// All the driving tests advance by this step, so one second is 50 frames: run(60) makes 3000 of
// them, and the limit of 3000 in run_until_speed is its minute.
constexpr float kDt = 0.02f;

// Records every report in the order it came, as the drift-score manager would see it.
class ReportLog : public sdk::DriftReport {
  public:
    std::vector<std::string> seen;
    void StartDrfit() override { seen.push_back(entry("start")); }
    void StopDrift() override { seen.push_back(entry("stop")); }
    static void describe(engine::Schema<ReportLog>&) {}

  private:
    // Built at the moment of the call, so an entry holds the flag and speed as they stood then,
    // not as they are later in the frame. The speed is cut to a whole number: 59.8 with the flag
    // off logs "not 59 start".
    std::string entry(const char* call) const {
        return std::string(isDriftingTemp ? "was " : "not ") + std::to_string(int(speed)) + " " +
               call;
    }
};
CURBSIDE_COMPONENT(ReportLog)

class Driving : public ::testing::Test {
  protected:
    // Owns the scene. The two pointers below are borrowed from it and stay null until load() has
    // run.
    std::unique_ptr<engine::Runtime> rt;
    engine::SceneObject* car = nullptr;
    VehicleController* vc = nullptr;

    void SetUp() override { fresh(); }
    // A new runtime (and store) for the next case of a table.
    void fresh() {
        // Cleared before the old runtime is replaced, so neither pointer outlives the scene it
        // points into.
        car = nullptr;
        vc = nullptr;
        rt = std::make_unique<engine::Runtime>();
        rt->log().set_stream(nullptr);
    }

    // Objects in extra are appended after the car. ASSERT_TRUE returns from the function it stands
    // in, which is why this one is void. The closing frame steps the new scene once before a test
    // queues its first key.
    void load(json extra = json::array()) {
        json car_json = {
            {"name", "Car"},
            {"tag", "Player"},
            {"components", json::array({{{"type", "Rigidbody"}, {"mass", 1100}},
                                        {{"type", "BoxCollider"}, {"size", {1.8, 1.6, 4.2}}},
                                        {{"type", "VehicleController"},
                                         {"vehicleNumber", 0},
                                         {"power", 75},
                                         {"topSpeed", 160},
                                         {"grip", 1.0},
                                         {"brakeForce", 10},
                                         {"drag", 0.42}}})}};
        json objects = json::array({car_json});
        for (auto& e : extra) objects.push_back(e);
        std::string errors;
        ASSERT_TRUE(rt->load_scene_json_now({{"objects", objects}}, "ground", errors)) << errors;
        car = rt->find("Car");
        vc = car->get<VehicleController>();
        rt->run_frame(kDt);
    }

    // A key stays down until release(), across as many run() calls as follow; several tests below
    // rely on that.
    void hold(const char* key) { rt->input().queue_down(key); }
    void release(const char* key) { rt->input().queue_up(key); }
    void run(float seconds) {
        // Rounded, not truncated, because a float quotient just under a whole number would lose a
        // frame: run(0.1f) must give 5.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) rt->run_frame(kDt);
    }
    // Runs until the speed reaches km/h (at most a minute); false if it never does.
    bool run_until_speed(float kmh) {
        // The speed is tested before each frame, so a car already fast enough is not stepped at
        // all.
        for (int i = 0; i < 3000; ++i) {
            if (vc->speed >= kmh) return true;
            rt->run_frame(kDt);
        }
        return false;
    }
    // Height is left out, so the car rising or settling on its wheels does not count as travel.
    float ground_distance(engine::Vec3 a, engine::Vec3 b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
};

TEST_F(Driving, ReachesItsTopSpeedAndHoldsIt) {
    load();
    hold("Up");
    run(60);
    EXPECT_GT(vc->speed, 160 * 0.96f);
    EXPECT_LE(vc->speed, 160.5f);
    float at60 = vc->speed;
    run(10);
    EXPECT_NEAR(vc->speed, at60, 0.5f);
    // Straight ahead, along +z.
    EXPECT_NEAR(car->position().x, 0, 0.01f);
    // 160 km/h is about 44 m/s, or some 3100 m over the 70 s driven; 1000 leaves ample room for
    // the time spent accelerating.
    EXPECT_GT(car->position().z, 1000);
}

TEST_F(Driving, BrakingDistanceGrowsWithSpeed) {
    std::vector<float> distances;
    for (float kmh : {30.f, 60.f, 90.f}) {
        SCOPED_TRACE(kmh);
        // Each speed starts from rest in its own runtime, so no held key or leftover motion
        // carries over from the case before.
        fresh();
        load();
        hold("Up");
        ASSERT_TRUE(run_until_speed(kmh));
        release("Up");
        hold("Down");
        engine::Vec3 from = car->position();
        // Caps the braking at 1000 frames, 20 s, so a car that never slows fails the distance
        // checks and does not hang the test. The loop ends just above zero because Down, still
        // held, would then drive the car backwards.
        int frames = 0;
        while (vc->forward_speed() > 0.5f && frames++ < 1000) rt->run_frame(kDt);
        distances.push_back(ground_distance(from, car->position()));
    }
    ASSERT_EQ(distances.size(), 3u);
    EXPECT_LT(distances[0], distances[1]);
    EXPECT_LT(distances[1], distances[2]);
    // Brakes that hold their force stop in a distance that grows with the square of the speed.
    EXPECT_GT(distances[2] / distances[0], 6);
    // Full braking of a car on dry tarmac: 90 km/h stops within 30 to 60 m.
    EXPECT_GT(distances[2], 30);
    // 90 km/h is 25 m/s, and v²/2a puts these bounds at decelerations of about 10.4 and 5.2 m/s².
    // By the square law the ratio to the 30 km/h stop would be 9; the 6 asked above leaves a
    // margin.
    EXPECT_LT(distances[2], 60);
}

struct UpgradeCase {
    int speed_level, engine_level;
};

TEST_F(Driving, UpgradesRaiseTheTopSpeed) {
    std::vector<float> tops;
    for (UpgradeCase c : {UpgradeCase{0, 0}, UpgradeCase{5, 0}, UpgradeCase{10, 10}}) {
        SCOPED_TRACE(c.speed_level);
        fresh();
        // Written after fresh(), which replaces the store, and before load(), so the levels are in
        // place when the car is made. The 0 ending the key matches the car's vehicleNumber.
        rt->store().set_int("Speed0", c.speed_level);
        rt->store().set_int("Engine0", c.engine_level);
        // Another vehicle's levels do not count.
        rt->store().set_int("Speed1", 10);
        load();
        EXPECT_EQ(vc->speedLevel(), c.speed_level);
        hold("Up");
        run(80);
        tops.push_back(vc->speed);
    }
    EXPECT_GT(tops[1], tops[0] * 1.1f);
    EXPECT_GT(tops[2], tops[1] * 1.1f);
}

TEST_F(Driving, TheHandbrakeInATurnAtSpeedMakesTheRearSlide) {
    for (bool handbrake : {false, true}) {
        SCOPED_TRACE(handbrake);
        fresh();
        load();
        hold("Up");
        ASSERT_TRUE(run_until_speed(60));
        release("Up");
        hold("Right");
        if (handbrake) hold("Space");
        float most = 0;
        for (int i = 0; i < 50; ++i) {
            rt->run_frame(kDt);
            // Keeps the peak, whichever way the wheel slides, so a slide that is over before the
            // second ends still counts.
            most = std::max(most, std::fabs(vc->wheel_slip(sdk::kRearRight)));
            // Right is held for the first 11 frames, about 0.22 s, while the handbrake stays on
            // for all 50.
            if (i == 10) release("Right");
        }
        if (handbrake)
            EXPECT_GT(most, 0.25f);
        else
            EXPECT_LT(most, 0.25f);
    }
}

TEST_F(Driving, ADisabledControllerTakesNoInputAndCoastsToAStop) {
    load();
    hold("Up");
    ASSERT_TRUE(run_until_speed(60));
    vc->set_enabled(false);
    rt->run_frame(kDt);
    // Up is still held here, so a zero throttle shows that the input is ignored, not that it is
    // absent.
    EXPECT_EQ(vc->throttleInput, 0);
    float before = vc->speed;
    run(1);
    // The speed field has to keep following the car while the controller is disabled, or this and
    // the next check would read a stale value.
    EXPECT_LT(vc->speed, before);
    run(90);
    EXPECT_LT(vc->speed, 0.5f);
    engine::Vec3 stopped = car->position();
    run(5);
    EXPECT_LT(ground_distance(stopped, car->position()), 0.01f);
}

TEST_F(Driving, AFrozenCarStaysPut) {
    load();
    hold("Up");
    ASSERT_TRUE(run_until_speed(40));
    auto* body = car->get<engine::Rigidbody>();
    body->set_kinematic(true);
    // Up stays held and the controller enabled, so the engine is still being asked to move the
    // frozen body.
    body->set_velocity({});
    engine::Vec3 at = car->position();
    run(2);
    EXPECT_LT(ground_distance(at, car->position()), 0.01f);
    EXPECT_EQ(vc->speed, 0);
    // Stopped as a mission stops a convoy: controller off, then the body frozen.
    vc->set_enabled(true);
    body->set_kinematic(false);
    // No key is pressed again: Up has been down since the start of the test.
    ASSERT_TRUE(run_until_speed(40));
    vc->set_enabled(false);
    body->set_kinematic(true);
    body->set_velocity({});
    run(0.1f);
    EXPECT_EQ(vc->speed, 0);
    EXPECT_EQ(vc->forward_speed(), 0);
}

TEST_F(Driving, SteeringTurnsTheCarAndNarrowsWithSpeed) {
    load();
    hold("Up");
    hold("Right");
    run(3);
    // Positive yaw is a turn to the right, towards +x.
    EXPECT_GT(car->position().x, 1);
    sdk::VehicleSpec spec = vc->spec();
    // The limit must fall strictly from one speed to the next; the drive above only proves the
    // direction of the turn.
    EXPECT_GT(sdk::steer_limit(spec, 0), sdk::steer_limit(spec, 15));
    EXPECT_GT(sdk::steer_limit(spec, 15), sdk::steer_limit(spec, 40));
}

TEST_F(Driving, BrakeHeldAtAStandstillReverses) {
    load();
    hold("Down");
    run(5);
    EXPECT_LT(car->position().z, -5);
    EXPECT_LT(vc->forward_speed(), -20);
    EXPECT_GE(vc->forward_speed(), -30.5f);  // the reverse gear's top speed
}

TEST_F(Driving, TheSlideReportComesInTheOrderTheManagerReadsIt) {
    load(
        json::array({{{"name", "Drift"}, {"components", json::array({{{"type", "ReportLog"}}})}}}));
    auto* log = rt->find("Drift")->get<ReportLog>();
    // Linked by hand after load(), since both the car and the log must exist first.
    vc->driftManager = engine::Ref<sdk::DriftReport>(log);
    hold("Up");
    ASSERT_TRUE(run_until_speed(60));
    // Drops what was logged on the straight run-up, so the first "start" found belongs to the
    // slide.
    log->seen.clear();
    hold("Right");
    hold("Space");
    run(1);
    // Sliding frames call StartDrfit, and each frame's flag is the one of the frame before.
    auto first_start = std::find_if(log->seen.begin(), log->seen.end(),
                                    [](const std::string& s) { return s.ends_with("start"); });
    ASSERT_NE(first_start, log->seen.end());
    EXPECT_TRUE(first_start->starts_with("not "));
    // Guards the read of the following entry. Two sliding frames in a row log "not … start" and
    // then "was … start", so the flag must change only after the first call.
    ASSERT_NE(first_start + 1, log->seen.end());
    EXPECT_TRUE((first_start + 1)->starts_with("was "));
    EXPECT_GT(log->speed, 25);
}

// --- the package's settings and on-screen controls -------------------------------------------

TEST(VehiclePackage, SetMobileControllerTakesOnlyTheFourTypes) {
    sdk::VehiclePackage p;
    struct Case {
        int index;
        sdk::ControlType after;
    };
    for (Case c :
         {Case{2, sdk::ControlType::SteeringWheel}, Case{4, sdk::ControlType::SteeringWheel},
          Case{-1, sdk::ControlType::SteeringWheel}, Case{3, sdk::ControlType::Joystick},
          Case{0, sdk::ControlType::Buttons}}) {
        // The cases share one package and their order matters: 4 and -1 are refused and leave the
        // type that 2 set, then 3 and 0 replace it.
        p.set_mobile_controller(c.index);
        EXPECT_EQ(p.mobile_controller(), c.after) << c.index;
    }
    p.set_behavior(2);
    EXPECT_EQ(p.preset().name, "Drift");
    EXPECT_LT(p.preset().rearGrip, p.presets()[0].rearGrip);
    // An index with no preset is refused, and the 2 chosen before stays.
    p.set_behavior(9);
    EXPECT_EQ(p.behavior(), 2);
}

TEST(VehiclePackage, EachControlTypeSteersFromItsOwnControl) {
    engine::Runtime rt;
    sdk::VehiclePackage p;
    sdk::TouchControls t;
    // All the controls are set at once to different values, so the steer that comes out tells
    // which one was read.
    t.left = true;
    t.tilt = 0.05f;
    t.wheel = 0.3f;
    t.joystickX = -0.6f;
    t.joystickY = 0.5f;
    p.set_touch(t);
    struct Case {
        int type;
        float sensitivity, steer, throttle;
    };
    // Type 1 multiplies tilt by sensitivity: 0.05 x 10 gives 0.5, and 0.05 x 40 gives 2, held to
    // 1. A stored 0 steers like 10. Only the joystick adds throttle.
    for (Case c : {Case{0, 10, -1, 0}, Case{1, 10, 0.5f, 0}, Case{1, 40, 1, 0}, Case{1, 0, 0.5f, 0},
                   Case{2, 10, 0.3f, 0}, Case{3, 10, -0.6f, 0.5f}}) {
        SCOPED_TRACE(c.type);
        p.set_mobile_controller(c.type);
        rt.store().set_float("accelSensibility", c.sensitivity);
        sdk::DriveInput in = p.player_input(rt.input(), rt.store());
        EXPECT_NEAR(in.steer, c.steer, 1e-5f);
        EXPECT_NEAR(in.throttle, c.throttle, 1e-5f);
    }
    // The keyboard works whatever the type.
    rt.input().queue_down("D");
    rt.input().queue_down("W");
    // No frame is run in this test, so the queued keys have to be taken in by hand before
    // player_input reads them.
    rt.input().begin_frame();
    p.set_mobile_controller(2);
    // With the touch state emptied, the full steer and throttle below can come only from the keys.
    p.set_touch({});
    sdk::DriveInput in = p.player_input(rt.input(), rt.store());
    EXPECT_EQ(in.steer, 1);
    EXPECT_EQ(in.throttle, 1);
}

}  // namespace
