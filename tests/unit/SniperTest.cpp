// The sniper's rifle: sway and breath, the magazine and its reload, and what a shot meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/Input.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperMission.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"

namespace {

using engine::Vec3;

class SniperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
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

TEST_F(SniperTest, AShotMeetsTheFirstSolidThingOnItsLine) {
    struct Case {
        const char* what;
        Vec3 from, to;
        const char* met;  // "" for nothing
    };
    const Case cases[] = {
        {"straight at the target", {0, 0, -10}, {0, 0, 10}, "Target"},
        {"the wall stands in front of the civilian", {0, 0, -10}, {-8, 0, 10}, "Wall"},
        {"past the wall to the civilian", {-8, 0, 0}, {-8, 0, 10}, "Civilian"},
        {"a trigger zone does not stop it", {0, 0, -10}, {8, 0, 10}, "Walker"},
        {"short of the target", {0, 0, -10}, {0, 0, 9}, ""},
        {"into empty ground", {0, 0, -10}, {20, 0, 0}, ""},
    };
    const engine::SceneObject* crosshair = rt.find("Range/Crosshair");
    for (const auto& c : cases) {
        auto* o = SniperScope::first_hit(rt, c.from, c.to, crosshair);
        EXPECT_EQ(o ? o->name : "", c.met) << c.what;
    }
    // Without the crosshair skipped, a shot would stop on it.
    rt.find("Range/Crosshair")->set_position({0, 0, 0});
    auto* o = SniperScope::first_hit(rt, {0, 0, -10}, {0, 0, 10}, nullptr);
    EXPECT_EQ(o ? o->name : "", "Crosshair");
}

TEST_F(SniperTest, AHitDropsThePersonAndLaterShotsPassWhereItStood) {
    scope->swayFree = 0;
    scope->sway = 0;
    scope->aim = {0, 0, 10};
    tap("Space");
    EXPECT_EQ(scope->lastHit, "Target");
    EXPECT_TRUE(person("Range/Target")->down);
    tap("Space");
    EXPECT_EQ(scope->lastHit, "");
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
