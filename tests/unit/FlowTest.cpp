// The addressable asset layer and the scene loader where a scenario cannot reach: releasing
// what it did not make, a parent that is gone, and loading with no loading screen at all.
#include <gtest/gtest.h>

#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "flow/levelaraba.hpp"
#include "sdk/Addressables.hpp"
#include "sdk/SceneLoader.hpp"

using engine::json;

namespace {

// Runs the asset layer, the scene loader and the levelaraba component against a real runtime
// stepped by hand. SetUp registers the one template "Crate", lists two scenes and loads "first",
// so each test starts from the same active scene. Requests finish during later frames, so the
// tests make a call, run frames of 0.02 s and then look at the handle, the active scene or the
// log.
class Flow : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        engine::install_extensions(rt, engine::RunMode::Scenario);
        rt.assets().add_template("Crate", {{"name", "Crate"}});
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/tests/unit/fixtures");
        rt.set_build_list({"first", "second"});
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("first", errors)) << errors;
    }
    // Matches part of a line anywhere in the log the runtime has kept, so it shows that a message
    // appeared, not when or how often.
    bool logged(const std::string& part) {
        for (const auto& l : rt.log().lines())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
    sdk::Addressables& assets() { return *rt.service<sdk::Addressables>(); }
    engine::Runtime rt;
};

TEST_F(Flow, InstantiationCompletesOnALaterFrameAndOnlyTrackedInstancesAreReleased) {
    // The two requests differ only in the last argument, which decides whether release_instance
    // will accept the result.
    auto tracked = assets().instantiate_async(engine::TemplateRef{"Crate"}, nullptr, false, true);
    auto untracked =
        assets().instantiate_async(engine::TemplateRef{"Crate"}, nullptr, false, false);
    EXPECT_FALSE(tracked->done);
    rt.run_frame(0.02f);
    ASSERT_TRUE(tracked->done);
    ASSERT_TRUE(untracked->done);
    ASSERT_NE(tracked->result.get(), nullptr);

    EXPECT_FALSE(assets().release_instance(untracked->result.get()));
    EXPECT_TRUE(logged("release of an object that no tracked instantiation made"));
    EXPECT_FALSE(assets().release_instance(nullptr));
    EXPECT_TRUE(assets().release_instance(tracked->result.get()));
    EXPECT_FALSE(assets().release_instance(tracked->result.get()));  // only once
    // After this frame the released crate's handle reads null, while the untracked one, whose
    // release was refused, still has its object.
    rt.run_frame(0.02f);
    EXPECT_EQ(tracked->result.get(), nullptr);
    EXPECT_NE(untracked->result.get(), nullptr);
}

TEST_F(Flow, InstantiationUnderAParentThatIsGoneFails) {
    auto* parent = &rt.create_object("Shelf");
    auto handle = assets().instantiate_async(engine::TemplateRef{"Crate"}, parent, false, true);
    // The parent goes after the request but before the frame that would complete it. The handle
    // then ends both done and failed, so done alone does not mean success.
    rt.destroy(parent);
    rt.run_frame(0.02f);
    rt.run_frame(0.02f);
    EXPECT_TRUE(handle->done);
    EXPECT_TRUE(handle->failed);
    EXPECT_TRUE(logged("the parent of 'Crate' is gone"));
}

TEST_F(Flow, SceneLoadByAddressRecordsItsPriorityAndActivatesWhenLoaded) {
    auto load = assets().load_scene_async("second", sdk::LoadSceneMode::Single, true, 100);
    EXPECT_EQ(assets().last_scene_priority(), 100);
    // The limit of ten frames makes a load that never completes fail the check below instead of
    // hanging the test.
    for (int i = 0; i < 10 && !load->done; ++i) rt.run_frame(0.02f);
    EXPECT_EQ(rt.active_scene(), "second");
}

TEST_F(Flow, WithoutALoadingScreenTheLoaderSwitchesAsSoonAsTheSceneIsLoaded) {
    // This runtime has no "LoadingScreen" template, so there is no screen and no transition.
    auto& loader = *rt.service<sdk::SceneLoader>();
    loader.load("second");
    EXPECT_TRUE(loader.loading());
    loader.load("first");  // ignored while loading
    for (int i = 0; i < 10; ++i) rt.run_frame(0.02f);
    EXPECT_EQ(rt.active_scene(), "second");
    EXPECT_FALSE(loader.loading());
    EXPECT_TRUE(logged("'second' is still loading; 'first' is ignored"));

    // A scene that is not in the build list must leave the loader idle at once, with no frame run,
    // or later loads would be ignored.
    loader.load("nowhere");
    EXPECT_FALSE(loader.loading());
}

TEST_F(Flow, ALoadOvertakenByAnotherSceneSwitchEndsSoTheNextOneRuns) {
    auto& loader = *rt.service<sdk::SceneLoader>();
    loader.load("second");
    rt.load_scene("first");  // a direct reload takes the runtime's pending load
    for (int i = 0; i < 3; ++i) rt.run_frame(0.02f);
    EXPECT_FALSE(loader.loading());
    // This only takes effect if the overtaken load has cleared the loading state, since a load
    // made during another is dropped, not queued.
    loader.load("second");
    for (int i = 0; i < 10; ++i) rt.run_frame(0.02f);
    EXPECT_EQ(rt.active_scene(), "second");
}

TEST_F(Flow, CityGridTestRaisesItsCountFlushesAndReloadsTheScene) {
    auto* grid = &rt.create_object("Grid").add<levelaraba>();
    rt.run_frame(0.02f);
    ASSERT_EQ(rt.store().get_int("levelaraba"), 1);
    // Taken after the first frame, so the check below counts only the flush that test() makes.
    int flushes = rt.store().flush_count();
    grid->test();
    EXPECT_EQ(rt.store().get_int("levelaraba"), 2);
    EXPECT_EQ(rt.store().flush_count(), flushes + 1);
    // The active scene is "first" before and after, so its name cannot prove a reload; this
    // object's disappearance does.
    rt.create_object("OnlyBeforeTheReload");
    rt.run_frame(0.02f);
    EXPECT_EQ(rt.active_scene(), "first");
    EXPECT_EQ(rt.find("OnlyBeforeTheReload"), nullptr);
}

}  // namespace
