// Traffic and the player's car: a traffic vehicle keeps the same distance behind the player's
// car as behind another traffic vehicle, and never shoves it along the lane.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "sdk/Population.hpp"
#include "sdk/TrafficVehicles.hpp"

using engine::json;
using engine::Runtime;

namespace {

constexpr float kDt = 1.0f / 32;

// A straight lane down the z axis with one traffic vehicle at its start (z = 60), driving
// towards -z at 10 m/s (reached at once), and the player's car standing in the lane at z = 20: a
// dynamic body, as the garage's vehicles are, so that a traffic car driving into it would push it.
class PlayerInLane : public ::testing::Test {
  protected:
    Runtime rt;

    void load(const std::string& vehicle_type, json player) {
        json objects = json::array(
            {{{"name", "Lane"},
              {"components", json::array({{{"type", "TrafficLane"},
                                           {"points", {{0, 0, 60}, {0, 0, -200}}},
                                           {"loop", false}}})}},
             {{"name", "Traffic"},
              {"tag", vehicle_type == "TrafficCar" ? "Car" : "Bcycle"},
              {"position", {0, 0, 60}},
              {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1, 4}}},
                                          {{"type", "Rigidbody"}, {"isKinematic", true}},
                                          {{"type", vehicle_type},
                                           {"lane", "Lane"},
                                           {"pointIndex", 1},
                                           {"maxSpeed", 10},
                                           // Speed changes at once: the distances are the point.
                                           {"acceleration", 1e4},
                                           {"braking", 1e4}}})}},
             std::move(player)});
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now({{"objects", objects}}, "street", errors)) << errors;
    }

    static json player_car(const std::string& name = "PlayerCar", float x = 0, float z = 20) {
        return {
            {"name", name},
            {"tag", "Player"},
            {"position", {x, 0, z}},
            {"components",
             json::array(
                 {{{"type", "Rigidbody"}, {"mass", 1250}},
                  {{"type", "BoxCollider"}, {"size", {1.8, 1.6, 4.5}}, {"center", {0, 0.8, 0}}}})}};
    }

    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) rt.run_frame(kDt);
    }
    float traffic_z() { return rt.find("Traffic")->position().z; }
    LaneFollower* traffic() { return rt.find("Traffic")->get<LaneFollower>(); }
};

class StopsBehindThePlayer : public PlayerInLane,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(StopsBehindThePlayer, AtTheKeepDistanceWithoutMovingItAndGoesOnOnceItLeaves) {
    load(GetParam(), player_car());
    engine::SceneObject* player = rt.find("PlayerCar");
    engine::Vec3 parked = player->position();
    run(5);
    float gap = traffic_z() - parked.z;
    EXPECT_GE(gap, 6.5f);
    EXPECT_LE(gap, 7.0f);
    EXPECT_EQ(traffic()->currentSpeed, 0);
    float stopped_at = traffic_z();
    run(30);
    EXPECT_LT(engine::distance(player->position(), parked), 0.01f);
    EXPECT_FLOAT_EQ(traffic_z(), stopped_at);

    player->set_position({6, 0, 20});  // pulled over beside the lane
    run(3);
    EXPECT_LT(traffic_z(), 0) << "drives on past where the player's car stood";
    EXPECT_EQ(traffic()->currentSpeed, 10);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, StopsBehindThePlayer,
                         ::testing::Values("TrafficCar", "BicycleRider"));

// Only an active object tagged "Player" that has an enabled collider counts as the player's
// car; one standing in another lane does not hold up this one.
struct NotAPlayerCase {
    const char* name;
    std::function<void(json&)> change;
};

void PrintTo(const NotAPlayerCase& c, std::ostream* os) { *os << c.name; }

class IgnoredPlayer : public PlayerInLane, public ::testing::WithParamInterface<NotAPlayerCase> {};

TEST_P(IgnoredPlayer, TrafficDrivesOnAsWithoutIt) {
    json player = player_car();
    GetParam().change(player);
    load("TrafficCar", player);
    run(6);
    EXPECT_LT(traffic_z(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoredPlayer,
    ::testing::Values(NotAPlayerCase{"inactive", [](json& p) { p["active"] = false; }},
                      NotAPlayerCase{"other_tag", [](json& p) { p["tag"] = "Untagged"; }},
                      NotAPlayerCase{"no_collider", [](json& p) { p["components"].erase(1); }},
                      NotAPlayerCase{"collider_disabled",
                                     [](json& p) { p["components"][1]["enabled"] = false; }},
                      NotAPlayerCase{"next_lane",
                                     [](json& p) {
                                         p["position"] = {3.5, 0, 20};
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The ways a player's car stops being in the way: each frees the lane from the next frame on.
struct LeaveCase {
    const char* name;
    std::function<void(Runtime&)> leave;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class PlayerLeaves : public PlayerInLane, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PlayerLeaves, TrafficGoesOn) {
    load("TrafficCar", player_car());
    run(5);
    ASSERT_EQ(traffic()->currentSpeed, 0);
    GetParam().leave(rt);
    run(3);
    EXPECT_LT(traffic_z(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PlayerLeaves,
    ::testing::Values(
        LeaveCase{"deactivated", [](Runtime& rt) { rt.find("PlayerCar")->set_active(false); }},
        LeaveCase{"destroyed", [](Runtime& rt) { rt.destroy(rt.find("PlayerCar")); }},
        LeaveCase{
            "collider_disabled",
            [](Runtime& rt) { rt.find("PlayerCar")->get<engine::Collider>()->set_enabled(false); }},
        LeaveCase{"retagged", [](Runtime& rt) { rt.find("PlayerCar")->set_tag("Untagged"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every player-tagged car counts: a second one further up the lane holds the traffic car once
// the first has gone.
TEST_F(PlayerInLane, EveryPlayerCarIsAVehicleAhead) {
    load("TrafficCar", player_car());
    engine::SceneObject& second = rt.create_object("SecondPlayer");
    second.set_tag("Player");
    second.set_position({0, 0, -40});
    second.add<engine::BoxCollider>();
    run(5);
    rt.find("PlayerCar")->set_position({6, 0, 20});
    run(8);
    EXPECT_NEAR(traffic_z() - (-40), 6.85f, 0.2f);
    EXPECT_EQ(traffic()->currentSpeed, 0);
}

// A scene replaced between two frames takes its player's car with it: the next look, still
// in the same frame, finds the new scene's car and never the one that went.
TEST_F(PlayerInLane, APlayerCarOfAReplacedSceneIsFoundAgainWithinTheFrame) {
    load("TrafficCar", player_car());
    run(2);
    load("TrafficCar", player_car("Other", 0, 10));
    auto* other = rt.find("Other")->get<engine::Collider>();
    auto near = sdk::Population::of(rt).vehicles_near({0, 0, 10}, 1);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], other);
    run(6);
    EXPECT_NEAR(traffic_z() - 10, 6.85f, 0.2f);
}

}  // namespace
