// The city grid of the menu and the city's missions as shipped: each grid button starts its own
// mission of "sehir", and each mission's finish panel leads on to the next one, the last to free
// driving. The grid itself only ever lets the first button be pressed, so this chain is how a
// player reaches the others.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "tests/ShippedProject.hpp"

namespace {

constexpr float kDt = 0.02f;
const char* const kMissions[] = {"Parking",  "Corridor", "Convoy",   "Follow",
                                 "TimedRun", "Drift",    "FreeDrive"};

std::unique_ptr<engine::Runtime> game() { return shipped::runtime(); }

engine::Button* button(engine::Runtime& rt, const std::string& path) {
    engine::SceneObject* o = rt.find(path);
    return o ? o->get<engine::Button>() : nullptr;
}

class CityGridButton : public ::testing::TestWithParam<int> {};

TEST_P(CityGridButton, StartsItsOwnMission) {
    const int index = GetParam();
    auto rt = game();
    rt->store().set_int("egitim", 1);
    std::string errors;
    ASSERT_TRUE(rt->load_scene_now("giris", errors)) << errors;
    rt->run_frame(kDt);
    rt->find("Canvas/CityLevels")->set_active(true);
    rt->run_frame(kDt);
    auto* b = button(*rt, "Canvas/CityLevels/Level" + std::to_string(index));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->interactable, index == 0);
    // Pressed as its binding says, whether or not the grid lets a player press it.
    b->interactable = true;
    b->click();
    EXPECT_EQ(rt->store().get_int("arabalevelID"), index);
    for (int i = 0; i < 500 && rt->active_scene() != "sehir"; ++i) rt->run_frame(kDt);
    ASSERT_EQ(rt->active_scene(), "sehir");
    rt->run_frame(kDt);
    for (int m = 0; m < static_cast<int>(std::size(kMissions)); ++m)
        EXPECT_EQ(rt->find(std::string("CityMissions/") + kMissions[m])->active_in_hierarchy(),
                  m == index)
            << kMissions[m];
}

INSTANTIATE_TEST_SUITE_P(Grid, CityGridButton, ::testing::Range(0, 7));

// Each mission's way on: the button on its finish panel (free driving's bar) and the grid index
// it stores before it loads the city again.
struct OnwardCase {
    int mission;
    const char* button;  // below the mission's object
    int next;
};

TEST(CityMissions, EachFinishLeadsOnToTheNext) {
    const OnwardCase cases[] = {
        {0, "Canvas/Finish/Next", 1},  {1, "Canvas/Finish/Next", 2},
        {2, "Canvas/Finish/Next", 3},  {3, "Canvas/Finish/Next", 4},
        {4, "Canvas/Finish/Next", 5},  {5, "Canvas/Result/FreeDrive", 6},
        {6, "Canvas/Hud/Missions", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kMissions[c.mission]);
        auto rt = game();
        rt->store().set_int("arabalevelID", c.mission);
        std::string errors;
        ASSERT_TRUE(rt->load_scene_now("sehir", errors)) << errors;
        rt->run_frame(kDt);
        const std::string path =
            std::string("CityMissions/") + kMissions[c.mission] + "/" + c.button;
        engine::SceneObject* panel = rt->find(path)->parent();
        panel->set_active(true);
        rt->run_frame(kDt);
        auto* b = button(*rt, path);
        ASSERT_NE(b, nullptr);
        b->click();
        EXPECT_EQ(rt->store().get_int("arabalevelID"), c.next);
    }
}

// Every mission, and free driving, has a way back to the menu while it is being played.
TEST(CityMissions, EachOneLeadsBackToTheMenuWhilePlayed) {
    const char* const leave[] = {"Canvas/Leave", "Canvas/Leave", "Canvas/Leave",   "Canvas/Leave",
                                 "Canvas/Leave", "Canvas/Leave", "Canvas/Hud/Menu"};
    for (int m = 0; m < static_cast<int>(std::size(kMissions)); ++m) {
        SCOPED_TRACE(kMissions[m]);
        auto rt = game();
        rt->store().set_int("arabalevelID", m);
        std::string errors;
        ASSERT_TRUE(rt->load_scene_now("sehir", errors)) << errors;
        rt->run_frame(kDt);
        auto* b = button(*rt, std::string("CityMissions/") + kMissions[m] + "/" + leave[m]);
        ASSERT_NE(b, nullptr);
        b->click();
        for (int i = 0; i < 100 && rt->active_scene() != "giris"; ++i) rt->run_frame(kDt);
        EXPECT_EQ(rt->active_scene(), "giris");
    }
}

}  // namespace
