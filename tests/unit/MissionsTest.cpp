// Mission pieces whose effects a scenario cannot see: sounds played, components switched on
// or off, the random start's draw and the tutorial gate's shared instance.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "mission/alarm.hpp"
#include "mission/durdur.hpp"
#include "mission/egitim.hpp"
#include "mission/egitimkontrol.hpp"
#include "mission/kapi.hpp"
#include "mission/mesafe.hpp"
#include "mission/onlinegorev.hpp"

namespace {

class MissionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.assets().add_clip("success");
    }
    void load(const char* file) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_file_now(
            std::string(CURBSIDE_SOURCE_DATA "/tests/scenarios/missions/") + file, "level", errors))
            << errors;
        rt.run_frame(dt);
    }
    engine::SceneObject& at(const char* path) {
        engine::SceneObject* o = rt.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    void enter(const char* a, const char* b) {
        rt.physics().raise_trigger_enter(*at(a).get<engine::Collider>(),
                                         *at(b).get<engine::Collider>());
    }

    static constexpr float dt = 0.02f;
    engine::Runtime rt;
};

TEST_F(MissionsTest, AlarmSoundsTheSirenForThePlayerOnly) {
    load("triggers.json");
    auto* siren = at("Siren").get<engine::AudioSource>();
    siren->clip = engine::Clip{"siren"};
    enter("Convoy", "AlarmZone");
    EXPECT_TRUE(siren->played().empty());
    enter("Car", "AlarmZone");
    enter("Car", "AlarmZone");
    EXPECT_EQ(siren->played().size(), 2u);
    EXPECT_TRUE(siren->is_playing());
}

TEST_F(MissionsTest, GateEnablesBothAnimatorsForAGuard) {
    load("triggers.json");
    auto* gate = at("Gate").get<engine::Animator>();
    auto* cones = at("Cones").get<engine::Animator>();
    enter("Car", "GateZone");
    EXPECT_FALSE(gate->enabled());
    EXPECT_FALSE(cones->enabled());
    enter("Guard", "GateZone");
    EXPECT_TRUE(gate->enabled());
    EXPECT_TRUE(cones->enabled());
}

// With three targets to hit, a fourth target hit still plays the sound and still loses its
// collider, but counts nothing.
TEST_F(MissionsTest, TutorialFourthHitOnlyPlaysTheSound) {
    load("tutorial.json");
    auto* sound = at("Car").get<engine::AudioSource>();
    sound->clip = engine::Clip{"hit"};
    auto* stage = at("Car").get<egitim>();
    for (const char* target : {"Targets/T0", "Targets/T1", "Targets/T2"}) enter("Car", target);
    EXPECT_EQ(stage->sayi, 3);
    EXPECT_EQ(sound->played().size(), 3u);
    rt.log().clear();
    enter("Car", "Targets/Extra");
    rt.run_frame(dt);
    EXPECT_EQ(stage->sayi, 3);
    EXPECT_EQ(sound->played().size(), 4u);
    EXPECT_EQ(at("Targets/Extra").get<engine::BoxCollider>(), nullptr);
    EXPECT_TRUE(rt.log().lines().empty());
}

// A bullet plays no sound and keeps its collider.
TEST_F(MissionsTest, TutorialBulletIsSilent) {
    load("tutorial.json");
    auto* sound = at("Car").get<engine::AudioSource>();
    sound->clip = engine::Clip{"hit"};
    enter("Car", "Bullet");
    rt.run_frame(dt);
    EXPECT_EQ(at("Car").get<egitim>()->sayi, 1);
    EXPECT_TRUE(sound->played().empty());
    EXPECT_NE(at("Bullet").get<engine::BoxCollider>(), nullptr);
}

TEST_F(MissionsTest, RandomStartDrawsEveryPlaceAndKeepsTheRotation) {
    std::set<int> drawn;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const int i = onlinegorev_draw(seed, 3);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 3);
        drawn.insert(i);
    }
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(onlinegorev_draw(7, 1), 0);

    load("start.json");
    const engine::Quat turned = at("Van").rotation();
    at("ThreePlaces").set_active(true);
    const engine::Vec3 p = at("Van").position();
    EXPECT_TRUE(p == engine::Vec3(10, 0, 0) || p == engine::Vec3(20, 0, 0) ||
                p == engine::Vec3(30, 0, 0));
    EXPECT_EQ(at("Van").rotation(), turned);
}

// The reward offers reach the latest started gate; once its menu is gone they reach none.
TEST_F(MissionsTest, TutorialGateInstanceFollowsTheMenu) {
    load("gate.json");
    egitimkontrol* first = at("Menu").get<egitimkontrol>();
    EXPECT_EQ(egitimkontrol::instance.get(), first);
    rt.store().set_int("egitim", 1);
    egitimkontrol::instance->kontrol();
    EXPECT_TRUE(at("Canvas/Drift").get<engine::Button>()->interactable);

    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now({{"objects", nlohmann::json::array()}}, "empty", errors));
    rt.run_frame(dt);
    EXPECT_EQ(egitimkontrol::instance.get(), nullptr);
}

// The convoy stop switches the six controllers off on every step the lead is inside (a
// controller switched back on is off again a step later) and leaves the seventh alone; the
// gate's animator comes on 3 s after the first step.
TEST_F(MissionsTest, ConvoyStopSwitchesOffSixControllers) {
    load("convoy.json");
    auto controller = [&](int i) {
        return at(("Convoy/Car" + std::to_string(i)).c_str()).get<VehicleController>();
    };
    auto stay = [&] {
        rt.physics().raise_trigger_stay(*at("Lead").get<engine::Collider>(),
                                        *at("Stop").get<engine::Collider>());
    };
    stay();
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(controller(i)->enabled()) << i;
    EXPECT_TRUE(controller(6)->enabled());
    controller(2)->set_enabled(true);
    stay();
    EXPECT_FALSE(controller(2)->enabled());
    auto* gate = at("Gate").get<engine::Animator>();
    for (int i = 0; i < 149; ++i) rt.run_frame(dt);
    EXPECT_FALSE(gate->enabled());
    rt.run_frame(dt);
    rt.run_frame(dt);
    EXPECT_TRUE(gate->enabled());
}

// The follow mission's failure stops the warning sound.
TEST_F(MissionsTest, FollowFailureStopsTheWarning) {
    load("follow.json");
    auto* warning = at("Canvas/TooFar").get<engine::AudioSource>();
    at("Car").set_position({0, 0, -200});
    for (int i = 0; i < 110; ++i) rt.run_frame(dt);
    ASSERT_TRUE(at("Canvas/TooFar").active_in_hierarchy());
    EXPECT_TRUE(warning->is_playing());
    for (int i = 0; i < 600; ++i) rt.run_frame(dt);
    EXPECT_TRUE(at("Canvas/Failed").active_in_hierarchy());
    EXPECT_FALSE(warning->is_playing());
    EXPECT_FALSE(at("Leader").get<mesafe>()->enabled());
}

}  // namespace
