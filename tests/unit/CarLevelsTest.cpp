// The shipped car levels with every vehicle of the garage: the level's spawner places the
// chosen vehicle at the start without touching anything, and the vehicle standing centred
// in the spot is parked, clear of the parked cars and the wall. A spot or wall sized for
// one vehicle breaks the level for the others.
#include <gtest/gtest.h>

#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "garage/ColorLoader.hpp"
#include "mission/ParkingManager.hpp"
#include "tests/ShippedProject.hpp"

namespace {

constexpr int kLevels = 12;
constexpr int kVehicles = 10;

void run_seconds(engine::Runtime& rt, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.02f + 0.5f); ++i) rt.run_frame(0.02f);
}

class CarLevels : public ::testing::TestWithParam<int> {};

TEST_P(CarLevels, TheVehicleStartsCleanAndParksInEveryLevel) {
    const int vehicle = GetParam();
    auto game = shipped::runtime();
    engine::Runtime& rt = *game;
    rt.store().set_int("TruckLevelNum", kLevels);
    rt.store().set_int("TruckID", vehicle);
    for (int level = 0; level < kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        rt.store().set_int("TruckLevelID", level);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("gorev", errors)) << errors;
        const std::string at = "Levels/Level" + std::to_string(level);

        run_seconds(rt, 0.5f);
        auto players = rt.find_all_with_tag("Player");
        ASSERT_EQ(players.size(), 1u);
        engine::SceneObject* car = players.front();
        auto* paint = car->get<ColorLoader>();
        ASSERT_NE(paint, nullptr);
        EXPECT_EQ(paint->CarID, std::to_string(vehicle));
        const engine::Vec3 start = rt.find(at + "/VehicleSpawner/Start")->position();
        EXPECT_NEAR(car->position().x, start.x, 1e-3);
        EXPECT_NEAR(car->position().z, start.z, 1e-3);
        auto* manager = rt.find(at + "/Manager")->get<ParkingManager>();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->CollisionCount, 0);

        car->set_position(rt.find(at + "/Spot")->position());
        run_seconds(rt, 0.5f);
        EXPECT_TRUE(manager->tFront);
        EXPECT_TRUE(manager->tBack);
        EXPECT_TRUE(manager->isFinish);
        EXPECT_EQ(manager->CollisionCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(GarageVehicles, CarLevels, ::testing::Range(0, kVehicles));

}  // namespace
