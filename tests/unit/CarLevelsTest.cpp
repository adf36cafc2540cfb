// The shipped car levels with every vehicle of the garage: the level's spawner places the
// chosen vehicle at the start without touching anything, and the vehicle standing centred
// in the spot, facing the spot's way, is parked, clear of the parked cars, kerbs and walls.
// A spot or wall sized for one vehicle breaks the level for the others. Its "?" button shows
// how to park there.
#include <gtest/gtest.h>

#include <string>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "garage/ColorLoader.hpp"
#include "mission/ParkingLotFit.hpp"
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
        // "?" shows how to park in this level, and hides it again.
        auto* help = rt.find(at + "/UI/Hud/HelpButton")->get<engine::Button>();
        ASSERT_NE(help, nullptr);
        help->click();
        EXPECT_TRUE(rt.find(at + "/UI/Hint")->active_in_hierarchy());
        help->click();
        EXPECT_FALSE(rt.find(at + "/UI/Hint")->active_in_hierarchy());

        // Standing in the spot the way it must be parked: nose to the front sensor.
        engine::SceneObject* spot = rt.find(at + "/Spot");
        car->set_position(spot->position());
        car->set_rotation(spot->rotation());
        run_seconds(rt, 0.5f);
        EXPECT_TRUE(manager->tFront);
        EXPECT_TRUE(manager->tBack);
        EXPECT_TRUE(manager->isFinish);
        EXPECT_EQ(manager->CollisionCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(GarageVehicles, CarLevels, ::testing::Range(0, kVehicles));

// A lot drawn for a 4.2 x 1.8 m car, round a spot at (10, 10): a parked car 3 m to its side, a
// cone 3 m short of it, a kerb 5 m ahead, the start 10 m behind, where the vehicle stands.
const char* const kLot = R"({"objects": [
  {"name": "Spot", "position": [10, 0, 10],
   "components": [{"type": "ParkingLotFit", "lot": ["Lot", "Spawner"]}]},
  {"name": "Lot", "children": [
    {"name": "Car", "tag": "Car", "position": [13, 0, 10],
     "components": [{"type": "BoxCollider", "size": [2, 1, 4]}]},
    {"name": "Cone", "tag": "engel", "position": [10, 0, 7],
     "components": [{"type": "BoxCollider", "size": [0.5, 1, 0.5]}]},
    {"name": "Kerb", "tag": "Wall", "position": [10, 0, 15],
     "components": [{"type": "BoxCollider", "size": [8, 1, 0.4]}]}]},
  {"name": "Spawner", "children": [{"name": "Start", "position": [10, 0, 0]}]},
  {"name": "Vehicle", "tag": "Player", "position": [10, 0, 0],
   "components": [{"type": "BoxCollider", "size": [WIDTH, 1, LENGTH]}]}]})";

struct FitCase {
    const char* length;
    const char* width;
    float scale, wider;  // distances and lengths; widths of the parked cars
};

TEST(ParkingLotFit, GrowsTheLotRoundTheSpotWithTheVehicleButNeverShrinksIt) {
    for (const FitCase& c : {FitCase{"8.4", "2.7", 2, 1.5f}, FitCase{"4.2", "1.8", 1, 1},
                             FitCase{"3.0", "1.5", 1, 1}}) {
        SCOPED_TRACE(std::string("vehicle ") + c.length + " m long");
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        std::string scene = kLot;
        scene.replace(scene.find("LENGTH"), 6, c.length);
        scene.replace(scene.find("WIDTH"), 5, c.width);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(scene), "lot", errors)) << errors;
        rt.run_frame(0.02f);
        EXPECT_FLOAT_EQ(rt.find("Spot")->get<ParkingLotFit>()->scale, c.scale);
        // Distances from the spot grow; a parked car takes the vehicle's size, a cone keeps
        // its own, a kerb grows along.
        auto* car = rt.find("Lot/Car");
        EXPECT_FLOAT_EQ(car->position().x, 10 + 3 * c.scale);
        EXPECT_FLOAT_EQ(car->get<engine::BoxCollider>()->size().x, 2 * c.wider);
        EXPECT_FLOAT_EQ(car->get<engine::BoxCollider>()->size().z, 4 * c.scale);
        auto* cone = rt.find("Lot/Cone");
        EXPECT_FLOAT_EQ(cone->position().z, 10 - 3 * c.scale);
        EXPECT_FLOAT_EQ(cone->get<engine::BoxCollider>()->size().x, 0.5f);
        auto* kerb = rt.find("Lot/Kerb");
        EXPECT_FLOAT_EQ(kerb->position().z, 10 + 5 * c.scale);
        EXPECT_FLOAT_EQ(kerb->get<engine::BoxCollider>()->size().x, 8 * c.scale);
        EXPECT_FLOAT_EQ(kerb->get<engine::BoxCollider>()->size().z, 0.4f);
        // The vehicle still stands at the start.
        EXPECT_FLOAT_EQ(rt.find("Spawner/Start")->position().z, 10 - 10 * c.scale);
        EXPECT_FLOAT_EQ(rt.find("Vehicle")->position().z, 10 - 10 * c.scale);
        EXPECT_FLOAT_EQ(rt.find("Spot")->position().x, 10);
    }
}

}  // namespace
