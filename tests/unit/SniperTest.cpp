// The sniper's rifle: sway and breath, the magazine and its reload, and what a shot meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Input.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperBullet.hpp"
#include "mission/SniperMission.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"
#include "mission/egitim.hpp"

namespace {

using engine::Vec3;

class SniperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        ASSERT_TRUE(rt.load_project());
        std::string errors;
        ASSERT_TRUE(rt.load_scene_file_now(
            CURBSIDE_SOURCE_DATA "/tests/scenarios/sniper/range.json", "range", errors))
            << errors;
        rt.run_frame(dt);
        scope = rt.find("Range")->get<SniperScope>();
        mission = rt.find("Range")->get<SniperMission>();
        ASSERT_NE(scope, nullptr);
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) rt.run_frame(dt);
    }
    void tap(const char* key) {
        rt.input().queue_down(key);
        rt.run_frame(dt);
        rt.input().queue_up(key);
        rt.run_frame(dt);
    }
    SniperTarget* person(const char* name) { return rt.find(name)->get<SniperTarget>(); }

    static constexpr float dt = 0.02f;
    engine::Runtime rt;
    SniperScope* scope = nullptr;
    SniperMission* mission = nullptr;
};

TEST_F(SniperTest, HeldBreathSteadiesTheSwayUntilItRunsOut) {
    run(1);
    EXPECT_NEAR(scope->sway, 1.0f, 1e-4f);
    rt.input().queue_down("B");
    run(2);
    EXPECT_LT(scope->sway, 0.2f);
    EXPECT_NEAR(scope->breath, 1.0f, 0.05f);
    // Out of breath: the sway comes back although the key is still held.
    run(3);
    EXPECT_FLOAT_EQ(scope->breath, 0);
    EXPECT_GT(scope->sway, 0.8f);
    rt.input().queue_up("B");
    run(2);
    EXPECT_GT(scope->breath, 0.9f);
}

TEST_F(SniperTest, TheAimPointSwaysAroundTheCrosshairWithinTheAmplitude) {
    float furthest = 0;
    for (int i = 0; i < 200; ++i) {
        rt.run_frame(dt);
        furthest = std::max(furthest, engine::distance(scope->aim_point(), scope->aim));
        EXPECT_LE(engine::distance(scope->aim_point(), scope->aim), scope->sway * 1.42f);
    }
    EXPECT_GT(furthest, 0.5f);
}

TEST_F(SniperTest, AnEmptyMagazineReloadsFromTheSpareInItsTimeThenTheRifleIsEmpty) {
    scope->aim = {20, 0, -10};  // at nothing
    scope->swayFree = 0;
    scope->sway = 0;
    tap("Space");
    tap("Space");
    EXPECT_EQ(scope->rounds, 1);
    tap("Space");
    EXPECT_EQ(scope->rounds, 0);
    EXPECT_GT(scope->reloading, 0);
    // No shot while reloading.
    tap("Space");
    EXPECT_EQ(scope->shots, 3);
    run(1.8f);
    EXPECT_EQ(scope->rounds, 0);
    run(0.2f);
    EXPECT_EQ(scope->rounds, 3);
    EXPECT_EQ(scope->magazines, 0);
    EXPECT_FALSE(scope->empty());
    for (int i = 0; i < 3; ++i) tap("Space");
    EXPECT_EQ(scope->shots, 6);
    EXPECT_FALSE(scope->empty());  // the last round is still in the air
    rt.run_frame(dt);
    EXPECT_TRUE(scope->empty());
    // R with no spare left does nothing.
    tap("R");
    EXPECT_EQ(scope->reloading, 0);
    rt.run_frame(dt);
    EXPECT_TRUE(rt.find("Failed")->active_self());
    EXPECT_EQ(rt.find("Failed/Reason")->get<engine::Text>()->text, "Out of ammunition");
}

TEST_F(SniperTest, REarlySwapsAPartMagazineForAFullOne) {
    scope->aim = {20, 0, -10};
    tap("Space");
    tap("R");
    EXPECT_GT(scope->reloading, 0);
    run(2);
    EXPECT_EQ(scope->rounds, 3);
    EXPECT_EQ(scope->magazines, 0);
}

TEST_F(SniperTest, ARoundsStretchMeetsZonesOnTheWayAndStopsAtTheFirstSolidThing) {
    struct Case {
        const char* what;
        Vec3 from, to;
        std::vector<std::string> met;  // in order along the stretch
    };
    const Case cases[] = {
        {"straight at the target", {0, 0, -10}, {0, 0, 10}, {"Target"}},
        {"the wall stands in front of the civilian", {0, 0, -10}, {-8, 0, 10}, {"Wall"}},
        {"past the wall to the civilian", {-8, 0, 0}, {-8, 0, 10}, {"Civilian"}},
        {"through the zone to the walker", {0, 0, -10}, {8, 0, 10}, {"Zone", "Walker"}},
        {"short of the target", {0, 0, -10}, {0, 0, 9}, {}},
        {"into empty ground", {0, 0, -10}, {20, 0, 0}, {}},
        {"starting inside the target", {0, 0, 10.2f}, {0, 0, 30}, {"Target"}},
        {"grazing the target's corner", {-1, 0, 10.49f}, {1, 0, 10.49f}, {"Target"}},
        {"just past its side", {0.51f, 0, -10}, {0.51f, 0, 30}, {}},
    };
    const engine::SceneObject* crosshair = rt.find("Range/Crosshair");
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& m : SniperBullet::along(rt, c.from, c.to, crosshair))
            names.push_back(m.collider->object().name);
        EXPECT_EQ(names, c.met) << c.what;
    }
    // Without the crosshair left out, a round would stop on it.
    rt.find("Range/Crosshair")->set_position({0, 0, 0});
    auto met = SniperBullet::along(rt, {0, 0, -10}, {0, 0, 10}, nullptr);
    ASSERT_FALSE(met.empty());
    EXPECT_EQ(met.back().collider->object().name, "Crosshair");
    EXPECT_NEAR(met.back().at, 0.4875f, 1e-4f);  // its near side, 9.75 m along 20
}

TEST_F(SniperTest, ARoundFliesStraightAtItsSpeedAndComesDownOnTheAimPoint) {
    scope->swayFree = scope->sway = 0;
    scope->aim = {30, 0, 30};  // 50 m from the muzzle, over empty ground
    scope->bulletSpeed = 500;
    tap("Space");  // fired in the first frame, flown 10 m in the second
    auto* round = rt.find("Range/Bullet");
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->tag, "mermi");
    auto* b = round->get<SniperBullet>();
    EXPECT_NEAR(b->flown, 10, 1e-3f);
    EXPECT_NEAR(round->position().x, 6, 1e-3f);
    EXPECT_NEAR(round->position().z, -2, 1e-3f);
    EXPECT_EQ(scope->flying, 1);
    run(0.06f);  // 40 m
    EXPECT_NEAR(round->position().x, 24, 1e-3f);
    EXPECT_NEAR(round->position().z, 22, 1e-3f);
    rt.run_frame(dt);
    // No drop: it comes down exactly where it was aimed, and is gone.
    EXPECT_EQ(scope->flying, 0);
    EXPECT_EQ(scope->lastHit, "");
    EXPECT_NEAR(scope->lastLanding.x, 30, 1e-3f);
    EXPECT_NEAR(scope->lastLanding.z, 30, 1e-3f);
    EXPECT_EQ(rt.find("Range/Bullet"), nullptr);
}

TEST_F(SniperTest, ARoundDropsThePersonItMeetsAndLaterRoundsPassWhereItStood) {
    scope->swayFree = scope->sway = 0;
    scope->aim = {0, 0, 10};
    tap("Space");
    rt.run_frame(dt);
    EXPECT_EQ(scope->lastHit, "Target");
    EXPECT_TRUE(person("Range/Target")->down);
    EXPECT_NEAR(scope->lastLanding.z, 9.5f, 1e-3f);  // on the target's near side
    tap("Space");
    rt.run_frame(dt);
    EXPECT_EQ(scope->lastHit, "");
    EXPECT_EQ(scope->flying, 0);
}

TEST_F(SniperTest, AWallShieldsTheCivilianBehindIt) {
    scope->swayFree = scope->sway = 0;
    scope->muzzle = {0, 0, -10};
    scope->aim = {-8, 0, 10};
    tap("Space");
    run(0.1f);
    EXPECT_EQ(scope->lastHit, "Wall");
    EXPECT_FALSE(person("Range/Civilian")->down);
    EXPECT_FALSE(mission->over);
}

TEST_F(SniperTest, RoundsThroughAZoneCountAsBulletsEnteringIt) {
    // The zone counts rounds the way the tutorial's shooting stage does.
    auto* zone = rt.find("Range/Zone")->get<egitim>();
    ASSERT_NE(zone, nullptr);
    scope->swayFree = scope->sway = 0;
    scope->aim = {6, 0, 5};  // through the zone, short of the walker
    tap("Space");
    run(0.1f);
    EXPECT_EQ(zone->sayi, 1);
    EXPECT_EQ(scope->lastHit, "");
    tap("Space");
    run(0.1f);
    EXPECT_EQ(zone->sayi, 2);
    EXPECT_TRUE(rt.find("ZoneDone")->active_self());
}

TEST_F(SniperTest, TheLastRoundInFlightIsWaitedForBeforeTheRifleCountsAsEmpty) {
    scope->swayFree = scope->sway = 0;
    scope->magazines = 0;
    scope->rounds = 1;
    scope->aim = {0, 0, 10};
    scope->bulletSpeed = 250;  // 19.5 m: the round lands in its fourth frame of flight
    tap("Space");
    EXPECT_EQ(scope->rounds, 0);
    EXPECT_FALSE(scope->empty());
    run(0.1f);
    EXPECT_TRUE(person("Range/Target")->down);
    EXPECT_TRUE(scope->empty());
    // The walker still stands and nothing is left to fire.
    rt.run_frame(dt);
    EXPECT_TRUE(rt.find("Failed")->active_self());
    EXPECT_EQ(rt.find("Failed/Reason")->get<engine::Text>()->text, "Out of ammunition");
}

TEST_F(SniperTest, AWalkerGoesToTheEndOfItsRouteAndBack) {
    run(5);
    EXPECT_NEAR(rt.find("Range/Walker")->position().z, 20, 0.05f);
    run(2.5f);
    EXPECT_NEAR(rt.find("Range/Walker")->position().z, 15, 0.05f);
}

TEST_F(SniperTest, TheLevelIsWonWithEveryTargetDownAndLostOnACivilian) {
    scope->swayFree = 0;
    scope->sway = 0;
    person("Range/Target")->hit();
    rt.run_frame(dt);
    EXPECT_FALSE(mission->over);
    person("Range/Walker")->hit();
    rt.run_frame(dt);
    EXPECT_TRUE(mission->over);
    EXPECT_TRUE(rt.find("Finish")->active_self());
    EXPECT_FALSE(scope->enabled());
    // Nothing changes the outcome once shown.
    person("Range/Civilian")->hit();
    rt.run_frame(dt);
    EXPECT_FALSE(rt.find("Failed")->active_self());
}

TEST_F(SniperTest, ACivilianHitLoses) {
    person("Range/Civilian")->hit();
    rt.run_frame(dt);
    EXPECT_TRUE(rt.find("Failed")->active_self());
    EXPECT_EQ(rt.find("Failed/Reason")->get<engine::Text>()->text, "A civilian was hit");
}

TEST_F(SniperTest, TheClockRunningOutLoses) {
    run(19.9f);
    EXPECT_FALSE(mission->over);
    run(0.2f);
    EXPECT_TRUE(rt.find("Failed")->active_self());
    EXPECT_EQ(rt.find("Failed/Reason")->get<engine::Text>()->text, "Time is up");
}

}  // namespace
