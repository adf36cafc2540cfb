// Outcome buttons whose effects a scenario cannot see: what reaches the save file when, and
// how the menu is loaded on exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "flow/Success.hpp"
#include "sdk/Addressables.hpp"

namespace {

class OutcomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        engine::install_extensions(rt, engine::RunMode::Scenario);
        rt.set_build_list({"giris", "gorev"});
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(
            {{"objects", {{{"name", "UI"}, {"components", {{{"type", "Success"}}}}}}}}, "gorev",
            errors))
            << errors;
        rt.run_frame(0.02f);
        success = rt.find("UI")->get<Success>();
    }
    engine::Runtime rt;
    Success* success = nullptr;
};

TEST_F(OutcomeTest, LastCarLevelSavesBeforeRaisingTheCount) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("curbside-outcome-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    ASSERT_TRUE(rt.store().open(path.string(), rt.log()));
    rt.store().set_int("TruckLevelNum", 12);
    success->arabasonlevel();
    EXPECT_EQ(rt.store().get_int("TruckLevelNum"), 13);
    {
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store saved;
        ASSERT_TRUE(saved.open(path.string(), log));
        EXPECT_EQ(saved.get_int("TruckLevelNum"), 12);
    }
    rt.store().flush();
    {
        engine::Log log;
        log.set_stream(nullptr);
        engine::Store saved;
        ASSERT_TRUE(saved.open(path.string(), log));
        EXPECT_EQ(saved.get_int("TruckLevelNum"), 13);
    }
    // The game lets go of the save first: a save removed under a running game is written again.
    rt.set_store(std::make_unique<engine::Store>());
    std::filesystem::remove(path);
}

TEST_F(OutcomeTest, ExitLoadsTheMenuByAddressAtPriority100) {
    auto* assets = rt.service<sdk::Addressables>();
    ASSERT_NE(assets, nullptr);
    rt.set_time_scale(0);
    success->Exit();
    EXPECT_EQ(assets->last_scene_priority(), 100);
    EXPECT_EQ(rt.time().time_scale, 1);
}

}  // namespace
