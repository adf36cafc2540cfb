// Every car level of "gorev" can be finished by driving alone: from the spawner's start, a
// driver who only presses the arrow keys (never moving the car by hand) creeps up to the
// spot, stops inside it clear of the cones, parked cars and the wall, and gets three stars.
// Driven with every vehicle of the garage; the longest truck has the narrowest spot window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "mission/ParkingManager.hpp"
#include "sdk/VehicleController.hpp"
#include "tests/ShippedProject.hpp"

namespace {

constexpr int kLevels = 12;
constexpr float kDt = 0.02f;

float half_depth(const engine::SceneObject& o) {
    auto* box = o.get<engine::BoxCollider>();
    return box ? box->size.z * 0.5f : 0;
}

// Where along z the car's centre must stop: its Front trigger inside the spot's front sensor,
// its Back trigger inside the back sensor, its nose short of the wall. The middle of that.
float parking_target(engine::Runtime& rt, const std::string& level, engine::SceneObject& car) {
    auto* front = rt.find(level + "/Spot/FrontSensor");
    auto* back = rt.find(level + "/Spot/BackSensor");
    auto* wall = rt.find(level + "/Obstacles/Wall");
    float nose = car.find("Front")->local_position.z;
    float tail = car.find("Back")->local_position.z;
    float lo = std::max(front->position().z - half_depth(*front) - nose,
                        back->position().z - half_depth(*back) - tail);
    float hi = std::min(front->position().z + half_depth(*front) - nose,
                        back->position().z + half_depth(*back) - tail);
    hi = std::min(hi, wall->position().z - half_depth(*wall) - half_depth(car) - 0.1f);
    return (lo + hi) / 2;
}

class DriveLevels : public ::testing::TestWithParam<int> {};

TEST_P(DriveLevels, EveryLevelParksWithThreeStarsByKeysAlone) {
    const int vehicle = GetParam();
    for (int level = 0; level < kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        auto game = shipped::runtime();
        engine::Runtime& rt = *game;
        rt.store().set_int("TruckLevelNum", kLevels);
        rt.store().set_int("TruckID", vehicle);
        rt.store().set_int("TruckLevelID", level);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("gorev", errors)) << errors;
        const std::string at = "Levels/Level" + std::to_string(level);
        rt.run_frame(kDt);
        engine::SceneObject* car = rt.find_with_tag("Player");
        ASSERT_NE(car, nullptr);
        auto* vc = car->get<VehicleController>();
        ASSERT_NE(vc, nullptr);
        const float target = parking_target(rt, at, *car);
        const float start_x = car->position().x;

        // Creep towards the target: the wished speed falls with the distance left.
        bool up = false, down = false;
        auto press = [&rt](const char* key, bool& held, bool want) {
            if (want == held) return;
            want ? rt.input().queue_down(key) : rt.input().queue_up(key);
            held = want;
        };
        int frames = 0;
        for (; frames < 3000; ++frames) {
            float left = target - car->position().z;
            float v = vc->forward_speed() / 3.6f;
            if (left < 0.03f && std::fabs(v) < 0.05f) break;
            float wished = std::clamp(std::sqrt(std::max(left, 0.f) * 2.f) * 0.8f, 0.f, 4.f);
            press("Up", up, v < wished - 0.3f && left > 0.03f);
            press("Down", down, v > wished + 0.3f || (left <= 0.03f && v > 0.05f));
            rt.run_frame(kDt);
        }
        press("Up", up, false);
        press("Down", down, false);
        ASSERT_LT(frames, 3000) << "never came to a stop at the spot";
        for (int i = 0; i < 250; ++i) rt.run_frame(kDt);

        auto* manager = rt.find(at + "/Manager")->get<ParkingManager>();
        EXPECT_NEAR(car->position().x, start_x, 0.05f);
        EXPECT_EQ(manager->CollisionCount, 0);
        EXPECT_TRUE(manager->FinisheD);
        EXPECT_EQ(rt.store().get_int("Star" + std::to_string(level)), 3);
        EXPECT_TRUE(rt.find(at + "/UI/Finish")->active_in_hierarchy());
    }
}

INSTANTIATE_TEST_SUITE_P(GarageVehicles, DriveLevels, ::testing::Range(0, 10));

}  // namespace
