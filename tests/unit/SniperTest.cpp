// The sniper's rifle: sway and breath, the magazine and its reload, and what a shot meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    EXPECT_EQ(round->tag(), "mermi");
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

namespace {

using engine::Vec3;

// The scope's view on the range: the crosshair under the pointer, the zoom, the panning.
class SniperViewTest : public SniperTest {
  public:
    using SniperTest::tap;
    void pointer(float x, float y) {
        rt.input().queue_mouse_move(x, y);
        rt.run_frame(dt);
    }
    void click(const char* button) {
        rt.input().queue_mouse_down(button);
        rt.run_frame(dt);
        rt.input().queue_mouse_up(button);
        rt.run_frame(dt);
    }
    void wheel(float notches) {
        rt.input().queue_wheel(notches);
        rt.run_frame(dt);
    }
};

TEST_F(SniperViewTest, TheCrosshairFollowsThePointerUntilAKeyMovesIt) {
    // The view starts on the crosshair's point, (0, 10), 17 reference units a metre.
    pointer(640 + 17 * 6, 360 - 17 * 4);
    EXPECT_NEAR(scope->aim.x, 6, 1e-3f);
    EXPECT_NEAR(scope->aim.z, 14, 1e-3f);
    rt.input().queue_down("Right");
    run(0.5f);
    rt.input().queue_up("Right");
    run(0.5f);
    EXPECT_NEAR(scope->aim.x, 11, 1e-3f);  // 10 m/s from where the pointer had put it
    EXPECT_FALSE(scope->mouseAim);
    pointer(640, 360);
    EXPECT_NEAR(scope->aim.x, 0, 1e-3f);
    EXPECT_NEAR(scope->aim.z, 10, 1e-3f);
}

TEST_F(SniperViewTest, TheWheelRightButtonAndZBringTheScopeUpAndDown) {
    struct Step {
        const char* what;
        std::function<void(SniperViewTest&)> act;
        float zoom;
    };
    const Step steps[] = {
        {"two notches in", [](SniperViewTest& t) { t.wheel(2); }, 1.5625f},
        {"far in, held at the most", [](SniperViewTest& t) { t.wheel(20); }, 6},
        {"right button: down", [](SniperViewTest& t) { t.click("Right"); }, 1},
        {"right button: up at the zoom it had", [](SniperViewTest& t) { t.click("Right"); }, 6},
        {"far out, held at none", [](SniperViewTest& t) { t.wheel(-30); }, 1},
        {"Z: up, at the last zoom", [](SniperViewTest& t) { t.tap("Z"); }, 6},
        {"Z: down", [](SniperViewTest& t) { t.tap("Z"); }, 1},
        {"a left click fires, no zoom", [](SniperViewTest& t) { t.click("Left"); }, 1},
    };
    for (const auto& s : steps) {
        s.act(*this);
        EXPECT_NEAR(scope->zoom, s.zoom, 1e-4f) << s.what;
    }
    EXPECT_EQ(scope->shots, 1);
    // On a fresh rifle the scope comes up at its own power.
    SniperScope fresh;
    EXPECT_FLOAT_EQ(fresh.scopeZoom, 3);
}

TEST_F(SniperViewTest, ZoomKeepsTheCrosshairInPlaceSlowsItAndShowsTheSwayLarger) {
    pointer(700, 300);
    const SniperScope::ScreenPoint before = scope->to_screen(scope->aim);
    const Vec3 sway = scope->aim_point() - scope->aim;
    const float shown = sway.length() * scope->scale();
    ASSERT_GT(shown, 1);
    scope->set_zoom(3);
    const SniperScope::ScreenPoint after = scope->to_screen(scope->aim);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    // The same sway on the ground, three times as large on the screen.
    EXPECT_NEAR((scope->aim_point() - scope->aim).length(), sway.length(), 1e-5f);
    EXPECT_NEAR((scope->aim_point() - scope->aim).length() * scope->scale(), 3 * shown, 1e-3f);
    // The same pointer travel moves the crosshair a third as far...
    const Vec3 from = scope->aim;
    pointer(730, 300);
    EXPECT_NEAR(scope->aim.x - from.x, 30.0f / (17 * 3), 1e-4f);
    // ... and so do the keys.
    const float x = scope->aim.x;
    rt.input().queue_down("Left");
    run(0.6f);
    rt.input().queue_up("Left");
    rt.run_frame(dt);
    EXPECT_NEAR(x - scope->aim.x, 10 * 0.6f / 3, 1e-3f);
}

TEST_F(SniperViewTest, ZoomedTheViewPansAfterAPointerNearItsEdge) {
    pointer(640 + 500, 360);  // near the right edge: without zoom, inside what it shows
    const Vec3 unzoomed = scope->camera;
    run(1);
    EXPECT_NEAR(scope->camera.x, unzoomed.x, 1e-4f);
    scope->set_zoom(3);
    const float start = scope->camera.x;
    run(1);
    EXPECT_GT(scope->camera.x, start + 1);
    // It keeps going while the pointer rests there, the crosshair still under it.
    const float later = scope->camera.x;
    run(0.5f);
    EXPECT_GT(scope->camera.x, later);
    const SniperScope::ScreenPoint p = scope->to_screen(scope->aim);
    EXPECT_NEAR(p.x, 1140, 1e-2f);
}

TEST_F(SniperTest, SomeoneAtTheWheelDrivesRoundItsRouteAndAHitLeavesAWreck) {
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [
        {"name": "Range", "components": [
            {"type": "SniperScope", "muzzle": [0, 0, -20], "aim": [0, 0, 0], "swayFree": 0,
             "magazineSize": 3, "magazines": 0}],
         "children": [
            {"name": "Car", "components": [
                {"type": "BoxCollider", "size": [1.8, 1, 4.2]},
                {"type": "SniperTarget", "vehicle": true, "loop": true, "speed": 10,
                 "route": [[0, 0, 0], [20, 0, 0], [20, 0, 20]]}]}]}
    ]})"),
                                       "road", errors))
        << errors;
    rt.run_frame(dt);
    auto* scope = rt.find("Range")->get<SniperScope>();
    auto* car = rt.find("Range/Car");
    EXPECT_NEAR(car->forward().x, 1, 1e-3f);  // set off towards the second point
    run(2.5f);  // 25 m more than the first frame's 0.2 m: round the corner, 5.2 m up
    EXPECT_NEAR(car->position().x, 20, 1e-3f);
    EXPECT_NEAR(car->position().z, 5.2f, 1e-3f);
    EXPECT_NEAR(car->forward().z, 1, 1e-3f);
    run(4.5f);  // 45 m more: 14.8 m up, the last leg of 28.3 m back to the start, 1.9 m on
    EXPECT_NEAR(car->position().x, 1.916f, 1e-2f);
    EXPECT_NEAR(car->position().z, 0, 1e-3f);
    EXPECT_NEAR(car->forward().x, 1, 1e-3f);
    // Shot where it is; it stops there and still stands in the way of rounds.
    scope->aim = car->position();
    tap("Space");
    run(0.1f);
    EXPECT_EQ(scope->lastHit, "Car");
    auto* t = car->get<SniperTarget>();
    EXPECT_TRUE(t->down);
    EXPECT_TRUE(car->active_in_hierarchy());
    const Vec3 stopped = car->position();
    run(1);
    EXPECT_NEAR(engine::distance(car->position(), stopped), 0, 1e-5f);
    scope->aim = stopped + Vec3{0, 0, 3};  // behind it from the rifle
    tap("Space");
    run(0.1f);
    EXPECT_EQ(scope->lastHit, "Car");
}

}  // namespace
