// The runtime's semantics: lifecycle order, timed sequences and time scale, end-of-frame
// destroys and loads, and the scene loader's checks.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

namespace {

using engine::json;

// Records every hook it receives, prefixed by its object's name.
class Probe : public engine::Component {
  public:
    // Runs a real runtime frame by frame and checks what happens and in which order. Scenes are
    // mostly JSON built in the tests. Probe components write their hook calls to a journal that
    // the fixture owns, so an expected order is a plain list of strings. The journal is reached
    // through this static pointer, which is used unchecked and so must be set before a probe is
    // created. Timed waits and tag look-ups are checked in another way, against answers that the
    // tests work out for themselves.
    static std::vector<std::string>* journal;
    engine::ObjectRef target;
    int count = 0;
    void note(const std::string& what) { journal->push_back(object().name + "." + what); }
    void on_create() override { note("create"); }
    void on_enable() override { note("enable"); }
    void on_start() override { note("start"); }
    void on_frame() override { note("frame"); }
    void on_disable() override { note("disable"); }
    void on_destroy() override { note("destroy"); }
    // Adds rather than sets, so a test can tell one call from two.
    void Bump(int by) { count += by; }
    static void describe(engine::Schema<Probe>& s) {
        // Scenes reach a field or handler by the name registered here, and the loader refuses a
        // name that is not registered.
        s.field("target", &Probe::target)
            .field("count", &Probe::count)
            .handler("Bump", &Probe::Bump);
    }
};
std::vector<std::string>* Probe::journal = nullptr;

}  // namespace

// The registration stands at global scope, so the unnamed namespace closes before it and opens
// again after it. Probe can still be named here because the rest of the source file sees that
// namespace's members.
CURBSIDE_COMPONENT(Probe)

namespace {

class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done before a test loads anything, because creating a probe already writes to the
        // journal.
        Probe::journal = &journal;
        rt.log().set_stream(nullptr);
    }
    void load(const json& scene) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(scene, "test", errors)) << errors;
    }
    std::string load_error(const json& scene) {
        std::string errors;
        // A load that succeeds is itself a failure here, and the text returned is then of no use
        // to the caller.
        EXPECT_FALSE(rt.load_scene_json_now(scene, "test", errors));
        return errors;
    }
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still reports
    engine::Runtime rt;
};

json probe_object(const std::string& name, bool active = true) {
    return {{"name", name}, {"active", active}, {"components", json::array({{{"type", "Probe"}}})}};
}

TEST_F(RuntimeTest, LifecycleRunsCreateEnableAtLoadThenStartBeforeFirstFrame) {
    // B is inactive, so it is not even created: the journal holds A's two hooks alone.
    load({{"objects", json::array({probe_object("A"), probe_object("B", false)})}});
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable"}));
    journal.clear();
    rt.run_frame(0.02f);
    // The second frame shows that the start hook runs once and the frame hook each time.
    rt.run_frame(0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.start", "A.frame", "A.frame"}));

    journal.clear();
    rt.find("B")->set_active(true);  // first activation creates it
    rt.run_frame(0.02f);
    // Create and enable come at once with the activation, but start waits for the frame. Starts
    // run before the frame steps, so B.start stands ahead of A.frame although A comes first in the
    // scene.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"B.create", "B.enable", "B.start", "A.frame", "B.frame"}));
}

TEST_F(RuntimeTest, DisabledComponentGetsNoFrameStepAndDeactivationDisables) {
    load({{"objects", json::array({probe_object("A")})}});
    rt.run_frame(0.02f);
    journal.clear();
    auto* p = rt.find("A")->get<Probe>();
    // Only the component is switched off, its object stays active. The disable hook is called at
    // once, and the frame that follows must add nothing.
    p->set_enabled(false);
    rt.run_frame(0.02f);
    p->set_enabled(true);
    rt.find("A")->set_active(false);
    rt.run_frame(0.02f);
    // Two frames ran and neither left an entry: in the first the component was disabled, in the
    // second its object was inactive. Enabling it again does not bring a second start either.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.disable", "A.enable", "A.disable"}));
}

TEST_F(RuntimeTest, DestroyTakesEffectAtEndOfFrameAndEndsSequences) {
    load({{"objects", json::array({probe_object("A"), probe_object("B")})}});
    auto* a = rt.find("A")->get<Probe>();
    int steps = 0;
    // The counter is passed as an argument instead of being captured. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, which is gone at the
    // end of this statement.
    a->start_sequence("tick", [](int& n) -> engine::Sequence {
        for (;;) {
            ++n;
            co_await engine::next_frame();
        }
    }(steps));
    rt.run_frame(0.02f);
    journal.clear();
    rt.destroy(rt.find("A"));
    // Looks up another object while the destroy is pending, to show that only A is affected.
    EXPECT_NE(rt.find("B"), nullptr);
    rt.run_frame(0.02f);
    EXPECT_EQ(rt.find("A"), nullptr);
    // Taken after the frame that carried out the destroy. The sequence loops for ever, so a count
    // that stands still means it was ended with its owner.
    int after = steps;
    rt.run_frame(0.02f);
    EXPECT_EQ(steps, after);
    // A is out of the find results at once, but still steps in the frame of the request.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.frame", "B.frame", "A.disable", "A.destroy",
                                                 "B.frame"}));
}

TEST_F(RuntimeTest, SequenceWaitsFollowScaledTimeAndStopByName) {
    load({{"objects", json::array({probe_object("A")})}});
    auto* a = rt.find("A")->get<Probe>();
    bool done = false;
    a->start_sequence("wait", [](bool& d) -> engine::Sequence {
        co_await engine::seconds(0.1);
        d = true;
    }(done));
    // Four frames make 0.08 seconds, short of the 0.1 waited for.
    for (int i = 0; i < 4; ++i) rt.run_frame(0.02f);
    EXPECT_FALSE(done);
    rt.set_time_scale(0);
    // With the time scale at 0 these fifty frames add no scaled time, so the wait must not move
    // on.
    for (int i = 0; i < 50; ++i) rt.run_frame(0.02f);
    EXPECT_FALSE(done);
    rt.set_time_scale(1);
    // The fifth running frame brings the sum to 0.1. As 0.02f is a hair below 0.02, the sum falls
    // just short, and it is the small tolerance of waits that lets this one end here.
    rt.run_frame(0.02f);
    EXPECT_TRUE(done);

    bool reached = false;
    a->start_sequence("later", [](bool& r) -> engine::Sequence {
        co_await engine::seconds(1);
        r = true;
    }(reached));
    EXPECT_TRUE(a->sequence_running("later"));
    a->stop_sequences("later");
    // Sixty frames are 1.2 seconds, longer than the wait of one second, so the sequence would have
    // finished had the stop not worked.
    for (int i = 0; i < 60; ++i) rt.run_frame(0.02f);
    EXPECT_FALSE(reached);
    EXPECT_FALSE(a->sequence_running("later"));
}

// Waits in seconds, near and far (past what the timer ring reaches ahead), across a pause and
// a frame longer than that reach: each ends in the first frame whose time has reached it
// (within 10 us), and those ending in the same frame resume in the order they were started.
TEST_F(RuntimeTest, TimedWaitsEndInTheFirstFrameThatReachesThemInStartOrder) {
    load({{"objects", json::array({probe_object("A")})}});
    auto* a = rt.find("A")->get<Probe>();
    struct Plan {
        std::vector<double> waits;  // one after the other
        bool unscaled = false;
    };
    // The frames below add up to about 500 seconds of scaled and 502 of unscaled time. The waits
    // of 1e6, 1000 and unscaled 600 seconds therefore never end, and their lists stay empty. The
    // wait of 300 falls inside the one long frame, which takes the scaled clock from about 40 to
    // 440.
    const std::vector<Plan> plans = {
        {{0}},          {{0.01}},       {{0.02}},       {{1.0 / 64}},
        {{0.5}},        {{3}},          {{3}, true},    {{0.7, 0.7, 0.7, 0.7, 0.7}},
        {{127.99}},     {{128.01}},     {{129}, true},  {{300}},
        {{1000, 0.02}}, {{0.04}},       {{127.9, 0.2}}, {{1e6}},
        {{10, 200, 5}}, {{0.02, 0.02}}, {{600}, true},  {{20.5}},
        {{0.99}},       {{1}},          {{1.01}},       {{39.99}},
        {{255.5}},      {{256.5}},      {{470.3}},      {{2.5, 61.3, 0.49}},
    };
    // Frames: 20 s of 0.02, a pause of 100 frames, 20 s more, one frame of 400 s, 60 s more.
    std::vector<std::pair<float, float>> frames;  // duration, time scale
    for (int i = 0; i < 1000; ++i) frames.push_back({0.02f, 1});
    for (int i = 0; i < 100; ++i) frames.push_back({0.02f, 0});
    for (int i = 0; i < 1000; ++i) frames.push_back({0.02f, 1});
    frames.push_back({400, 1});
    for (int i = 0; i < 3000; ++i) frames.push_back({0.02f, 1});

    // The frames each wait should end in, from the runtime's own sums of frame durations.
    std::vector<double> scaled{0}, unscaled{0};
    // Entry k is the time after k frames and entry 0 is the start, so an index into these lists is
    // also a frame number.
    for (auto [dt, scale] : frames) {
        // The product is rounded to float before it is added to a double, since a sum rounded in
        // another way could drift from the runtime's own.
        scaled.push_back(scaled.back() + static_cast<float>(dt * scale));
        unscaled.push_back(unscaled.back() + dt);
    }
    std::vector<std::vector<int>> expected(plans.size());
    for (std::size_t p = 0; p < plans.size(); ++p) {
        const auto& clock = plans[p].unscaled ? unscaled : scaled;
        std::size_t frame = 0;
        for (double w : plans[p].waits) {
            // A later wait counts from the time of the frame that ended the one before, not from
            // when that one was due. In the plan 10, 200, 5 the second wait ends in the long frame
            // at about 440, so the third is due at 445 and not at 215.
            const double until = clock[frame] + w;
            // The search begins with the next frame, so even a wait of 0 takes one frame.
            std::size_t k = frame + 1;
            while (k < clock.size() && clock[k] < until - 1e-5) ++k;
            // The frames ran out. The waits after this one are dropped too, because the sequence
            // never gets to start them.
            if (k == clock.size()) break;
            expected[p].push_back(static_cast<int>(k));
            frame = k;
        }
    }

    // Shared by reference with each sequence, which reads it on waking to note the frame it woke
    // in.
    int frame = 0;
    // Sized in advance, because the sequences hold references to its elements and a vector that
    // grows would move them.
    std::vector<std::vector<int>> resumed(plans.size());
    std::vector<std::pair<int, std::size_t>> order;  // frame, plan
    for (std::size_t p = 0; p < plans.size(); ++p) {
        // All sequences start here before the first frame, at time 0, in the order of their plan
        // numbers. What they need comes in as arguments, since captures would not outlive the
        // lambda.
        a->start_sequence([](const Plan& plan, int& now, std::vector<int>& at,
                             std::vector<std::pair<int, std::size_t>>& log,
                             std::size_t p) -> engine::Sequence {
            for (double w : plan.waits) {
                if (plan.unscaled)
                    co_await engine::unscaled_seconds(w);
                else
                    co_await engine::seconds(w);
                at.push_back(now);
                log.push_back({now, p});
            }
        }(plans[p], frame, resumed[p], order, p));
    }
    for (auto [dt, scale] : frames) {
        // Raised before the frame runs, so that a sequence waking in the first frame records 1,
        // matching the numbers in the expected lists.
        ++frame;
        rt.set_time_scale(scale);
        rt.run_frame(dt);
    }
    for (std::size_t p = 0; p < plans.size(); ++p) {
        SCOPED_TRACE("plan " + std::to_string(p));
        EXPECT_EQ(resumed[p], expected[p]);
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        // The log is in the order of waking. Within one frame the plan numbers must rise, because
        // that is the order in which the plans were started.
        if (order[i].first == order[i - 1].first) {
            EXPECT_LT(order[i - 1].second, order[i].second) << "frame " << order[i].first;
        }
    }
}

TEST_F(RuntimeTest, SequenceRunsAtOnceToItsFirstWaitAndResumesAfterFrameSteps) {
    load({{"objects", json::array({probe_object("A")})}});
    auto* a = rt.find("A")->get<Probe>();
    // Starting the sequence runs it as far as its first wait, so seq.begin is in the journal
    // before A has even had its start hook.
    a->start_sequence([](std::vector<std::string>& j) -> engine::Sequence {
        j.push_back("seq.begin");
        co_await engine::next_frame();
        j.push_back("seq.resumed");
        co_await engine::end_of_frame();
        j.push_back("seq.end-of-frame");
    }(journal));
    // One frame is enough for both waits: next_frame resumes after the frame hooks, and
    // end_of_frame later in that same frame.
    rt.run_frame(0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable", "seq.begin", "A.start",
                                                 "A.frame", "seq.resumed", "seq.end-of-frame"}));
}

TEST_F(RuntimeTest, RemovingAComponentEndsItAtEndOfFrame) {
    load({{"objects", json::array({probe_object("A")})}});
    rt.run_frame(0.02f);
    journal.clear();
    // Takes the component off and leaves the object in place, so A can still be found afterwards.
    rt.find("A")->get<Probe>()->remove();
    rt.run_frame(0.02f);
    EXPECT_EQ(rt.find("A")->get<Probe>(), nullptr);
    // No A.frame is listed: a component waiting to be removed does not step any more, whereas an
    // object waiting to be destroyed still does.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.disable", "A.destroy"}));
}

TEST_F(RuntimeTest, SceneLoadHappensAtEndOfFrameAndKeptObjectsSurvive) {
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/tests/unit/fixtures");
    rt.set_build_list({"first", "second"});
    std::string errors;
    ASSERT_TRUE(rt.load_scene_now("first", errors)) << errors;
    // Marked before the next load is asked for, so that Keeper outlives the scene it came from.
    rt.keep_across_loads(rt.find("Keeper"));
    // This only places the request. The first scene stays active until the end of the next frame.
    rt.load_scene("second");
    EXPECT_EQ(rt.active_scene(), "first");
    rt.run_frame(0.02f);
    EXPECT_EQ(rt.active_scene(), "second");
    EXPECT_NE(rt.find("Keeper"), nullptr);
    EXPECT_EQ(rt.find("OnlyInFirst"), nullptr);
    EXPECT_NE(rt.find("OnlyInSecond"), nullptr);

    auto load = rt.load_scene_async("first");
    // Holds the finished load back: over the ten frames it must stop at a progress of 0.9 with the
    // old scene still active.
    load->allow_activation = false;
    for (int i = 0; i < 10; ++i) rt.run_frame(0.02f);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_EQ(rt.active_scene(), "second");
    load->allow_activation = true;
    // Once activation is allowed, a single frame completes the switch.
    rt.run_frame(0.02f);
    EXPECT_TRUE(load->done);
    EXPECT_EQ(rt.active_scene(), "first");

    // An unknown name still gives back a load object, already marked as failed, so callers can
    // look at the result without a null check for this case.
    EXPECT_TRUE(rt.load_scene("nowhere")->failed);
}

TEST_F(RuntimeTest, ReferencesResolveAndDanglingOnesReadNull) {
    // The target names C, which stands later in the scene than A. References can therefore only be
    // resolved once the whole scene has been built.
    load({{"objects",
           json::array({{{"name", "A"},
                         {"components", json::array({{{"type", "Probe"}, {"target", "B/C"}}})}},
                        {{"name", "B"}, {"children", json::array({{{"name", "C"}}})}}})}});
    auto* p = rt.find("A")->get<Probe>();
    EXPECT_EQ(p->target.get(), rt.find("B/C"));
    // Destroying B takes its child C with it. After the frame the reference must read null instead
    // of pointing at a deleted object.
    rt.destroy(rt.find("B"));
    rt.run_frame(0.02f);
    EXPECT_EQ(p->target.get(), nullptr);
    engine::set_active(p->target, true);  // a missing reference does nothing
}

TEST_F(RuntimeTest, ButtonBindingCallsTheHandlerWithItsArgument) {
    load({{"objects",
           json::array(
               {probe_object("A"),
                {{"name", "Btn"},
                 {"components", json::array({{{"type", "Button"},
                                              {"onClick", json::array({{{"target", "A"},
                                                                        {"component", "Probe"},
                                                                        {"handler", "Bump"},
                                                                        {"arg", 5}}})}}})}}})}});
    auto* b = rt.find("Btn")->get<engine::Button>();
    b->click();
    b->interactable = false;
    // A button that is not interactable ignores the click, so the count stays at 5 and does not
    // reach 10.
    b->click();
    EXPECT_EQ(rt.find("A")->get<Probe>()->count, 5);
}

struct LoaderCase {
    const char* name;
    json scene;
    // A piece of the error text, not the whole of it.
    const char* expected;
};

TEST_F(RuntimeTest, LoaderRejectsBrokenScenesWithFileObjectAndFieldAndBuildsNothing) {
    // Puts the broken component on a child, so that the message has to give the full path Root/Kid
    // and not just a name.
    auto with = [](json component) {
        return json{{"objects",
                     json::array({{{"name", "Root"},
                                   {"children",
                                    json::array({{{"name", "Kid"},
                                                  {"components", json::array({component})}}})}}})}};
    };
    std::vector<LoaderCase> cases = {
        {"unknown type", with({{"type", "Nope"}}),
         "object Root/Kid: unknown component type \"Nope\""},
        {"unknown field", with({{"type", "Probe"}, {"colour", 1}}),
         "object Root/Kid: field Probe.colour: unknown field"},
        {"wrong type", with({{"type", "Probe"}, {"count", "three"}}),
         "field Probe.count: expected an integer"},
        {"dangling ref", with({{"type", "Probe"}, {"target", "Root/Ghost"}}),
         "field Probe.target: no object at \"Root/Ghost\""},
        {"no handler",
         with({{"type", "Button"},
               {"onClick",
                json::array(
                    {{{"target", "Root/Kid"}, {"component", "Button"}, {"handler", "Fly"}}})}}),
         "field Button.onClick: entry 0: Button has no handler \"Fly\""},
        {"wrong arg",
         with({{"type", "Button"},
               {"onClick", json::array({{{"target", "Root/Kid"},
                                         {"component", "Probe"},
                                         {"handler", "Bump"},
                                         {"arg", "x"}}})}}),
         "the object at \"Root/Kid\" has no Probe"},
    };
    for (const auto& c : cases) {
        // Each case starts from a good scene, to show that a refused load leaves it standing.
        load({{"objects", json::array({probe_object("Before")})}});
        std::string errors = load_error(c.scene);
        EXPECT_NE(errors.find("(scene): "), std::string::npos) << c.name << ": " << errors;
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.name << ": " << errors;
        EXPECT_NE(rt.find("Before"), nullptr) << c.name << ": the old scene must stay";
        // Root itself is well formed and only its child is broken, so finding no Root means that
        // nothing was left half built.
        EXPECT_EQ(rt.find("Root"), nullptr) << c.name;
    }
}

TEST_F(RuntimeTest, TemplateInstancesResolveTheirOwnPathsAndKeepTheirTags) {
    // The target Body is a path inside the template, counted from the template's own root. It has
    // to lead to a different object for each instance.
    rt.assets().add_template(
        "Car", {{"name", "Car"},
                {"tag", "Player"},
                {"components", json::array({{{"type", "Probe"}, {"target", "Body"}}})},
                {"children", json::array({{{"name", "Body"}}})}});
    load({{"objects",
           json::array({{{"name", "Mine"}, {"template", "Car"}, {"position", {1, 0, 2}}}})}});
    auto* car = rt.find("Mine");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->get<Probe>()->target.get(), rt.find("Mine/Body"));
    // The scene entry gives no tag, so Player can only have come from the template.
    EXPECT_EQ(rt.find_with_tag("Player"), car);

    auto* second = rt.instantiate(engine::TemplateRef{"Car"}, {5, 0, 5}, {});
    ASSERT_NE(second, nullptr);
    // Looks for Body below the second car. A path resolved from the roots or from the first
    // instance would give another object.
    EXPECT_EQ(second->get<Probe>()->target.get(), second->find("Body"));
    // Body has no position of its own, so it sits where its parent was placed.
    EXPECT_FLOAT_EQ(second->find("Body")->position().x, 5);
    // An unknown template gives null instead of an object.
    EXPECT_EQ(rt.instantiate(engine::TemplateRef{"Bus"}, {}, {}), nullptr);
}

// What a walk over the tree reaches: the oracle the index of objects by tag must agree with.
// The same changes must leave every object's activity in the hierarchy as its chain says.
void walk_tagged(const engine::SceneObject& o, const std::string& tag,
                 std::vector<engine::SceneObject*>& out) {
    // An inactive object, or one waiting to be destroyed, hides everything below it, so the walk
    // does not go further down.
    if (!o.active_self() || o.destroy_pending()) return;
    // The walk reads the tree as const, but the look-ups return plain pointers. The cast only
    // makes the two lists comparable, and nothing is changed through it.
    if (o.tag() == tag) out.push_back(const_cast<engine::SceneObject*>(&o));
    // A parent comes before its children and siblings keep their order. The lists are compared
    // element by element, so this order is part of what the look-ups must deliver.
    for (const auto& c : o.children()) walk_tagged(*c, tag, out);
}

struct TagChange {
    const char* name;
    std::function<void(engine::Runtime&)> change;
};

TEST_F(RuntimeTest, TagLookupsAndActivityInTheHierarchyFollowEveryKindOfChange) {
    auto node = [](const std::string& name, const std::string& tag, bool active = true,
                   json children = json::array()) {
        json j = {{"name", name}, {"active", active}, {"children", children}};
        // An empty tag is left out of the JSON altogether, so these objects load without the
        // field.
        if (!tag.empty()) j["tag"] = tag;
        return j;
    };
    // For tag P the walk finds A, A1 and B1 at first. A21 is hidden by the inactive A2 and C1 by
    // the inactive C, which gives the cases something to reveal.
    const json scene = {
        {"objects",
         json::array({node("A", "P", true,
                           json::array({node("A1", "P"),
                                        node("A2", "P", false, json::array({node("A21", "P")})),
                                        node("A3", "")})),
                      node("B", "Q", true, json::array({node("B1", "P")})),
                      node("C", "", false, json::array({node("C1", "P")}))})}};
    rt.assets().add_template("Tagged", node("T", "P", true, json::array({node("T1", "P")})));
    auto at = [](engine::Runtime& r, const char* path) { return r.find(path); };
    const std::vector<TagChange> cases = {
        {"nothing", [](engine::Runtime&) {}},
        {"tag set on an untagged object", [&](engine::Runtime& r) { at(r, "A/A3")->set_tag("P"); }},
        {"tag taken off", [&](engine::Runtime& r) { at(r, "A")->set_tag(""); }},
        {"tag changed to another", [&](engine::Runtime& r) { at(r, "A/A1")->set_tag("Q"); }},
        {"same tag set again", [&](engine::Runtime& r) { at(r, "B/B1")->set_tag("P"); }},
        {"inactive parent activated", [&](engine::Runtime& r) { at(r, "A/A2")->set_active(true); }},
        {"inactive root activated", [&](engine::Runtime& r) { at(r, "C")->set_active(true); }},
        {"parent deactivated", [&](engine::Runtime& r) { at(r, "A")->set_active(false); }},
        {"moved under a later object",
         [&](engine::Runtime& r) { at(r, "A/A1")->set_parent(at(r, "B")); }},
        {"moved to the roots", [&](engine::Runtime& r) { at(r, "A/A1")->set_parent(nullptr); }},
        {"moved away and back behind its siblings",
         [&](engine::Runtime& r) {
             // The pointer is fetched once, because the path A/A1 no longer leads to the object
             // after it has moved to the roots.
             auto* a1 = at(r, "A/A1");
             a1->set_parent(nullptr);
             a1->set_parent(at(r, "A"));
         }},
        {"moved under an inactive parent",
         [&](engine::Runtime& r) { at(r, "B/B1")->set_parent(at(r, "C")); }},
        {"destroy asked for", [&](engine::Runtime& r) { r.destroy(at(r, "A")); }},
        {"destroyed at the end of the frame",
         [&](engine::Runtime& r) {
             r.destroy(at(r, "A/A1"));
             r.destroy(at(r, "B"));
             // Runs the frame so that both destroys are carried out. B1 goes along with its parent
             // B, whereas the case before stops at the mere request.
             r.run_frame(0.02f);
         }},
        {"created and tagged",
         [&](engine::Runtime& r) { r.create_object("N", at(r, "A")).set_tag("P"); }},
        {"created at the roots and tagged",
         [&](engine::Runtime& r) { r.create_object("N").set_tag("P"); }},
        {"many tagged, some under others",
         [&](engine::Runtime& r) {
             // Odd numbers go under A and even ones to the roots. M1 must therefore be listed
             // before M0 although it was created later: tree order counts, not the order of
             // tagging.
             for (int i = 0; i < 10; ++i)
                 r.create_object("M" + std::to_string(i), i % 2 ? at(r, "A") : nullptr)
                     .set_tag("P");
         }},
        {"instantiated at the roots",
         [](engine::Runtime& r) { r.instantiate(engine::TemplateRef{"Tagged"}); }},
        {"instantiated under an object",
         [&](engine::Runtime& r) {
             r.instantiate(engine::TemplateRef{"Tagged"}, {}, {}, at(r, "A"));
         }},
        {"kept object and a new scene",
         [&](engine::Runtime& r) {
             r.keep_across_loads(at(r, "B"));
             std::string errors;
             ASSERT_TRUE(r.load_scene_json_now(
                 {{"objects", json::array({node("D", "P"), node("E", "Q")})}}, "next", errors));
         }},
    };
    for (const auto& c : cases) {
        // Reloads the scene for each case, so that one change does not build on another.
        load(scene);
        for (const char* tag : {"P", "Q", ""}) rt.objects_tagged(tag);  // fills what is kept
        c.change(rt);
        // The tag nobody was not looked up before the change and matches no object, so it must
        // give an empty list. The empty tag stands for the objects without one.
        for (const std::string tag : {"P", "Q", "", "nobody"}) {
            std::vector<engine::SceneObject*> walked;
            for (const auto& r : rt.roots()) walk_tagged(*r, tag, walked);
            EXPECT_EQ(rt.objects_tagged(tag), walked) << c.name << ", tag \"" << tag << "\"";
            EXPECT_EQ(rt.find_all_with_tag(tag), walked) << c.name << ", tag \"" << tag << "\"";
            EXPECT_EQ(rt.find_with_tag(tag), walked.empty() ? nullptr : walked.front())
                << c.name << ", tag \"" << tag << "\"";
            for (auto* o : walked) EXPECT_EQ(o->tag(), tag) << c.name;
        }
        // Each object's activity in the hierarchy, kept as a flag, against its chain.
        std::function<void(const engine::SceneObject&)> check = [&](const engine::SceneObject& o) {
            // Worked out afresh from the object up to its root. A pending destroy plays no part
            // here, although it does hide objects from the tag walk.
            bool chain = true;
            for (const engine::SceneObject* at = &o; at; at = at->parent())
                chain = chain && at->active_self();
            EXPECT_EQ(o.active_in_hierarchy(), chain) << c.name << ", " << o.path();
            for (const auto& ch : o.children()) check(*ch);
        };
        for (const auto& r : rt.roots()) check(*r);
    }
}

// Asks a hook, when told on_disable, what the components around it say of their activity.
class DisableWatcher : public engine::Component {
  public:
    // Points at a function owned by the running test. A null pointer and an empty function both
    // mean that nothing is asked.
    static std::function<void()>* hook;
    void on_disable() override {
        if (hook && *hook) (*hook)();
    }
    static void describe(engine::Schema<DisableWatcher>&) {}
};
std::function<void()>* DisableWatcher::hook = nullptr;

}  // namespace

CURBSIDE_COMPONENT(DisableWatcher)

namespace {

// A component whose on_disable has not come yet, while its object (or an ancestor) is being
// deactivated, is not active and enabled any more; components elsewhere still are.
TEST_F(RuntimeTest, ComponentsNotToldOnDisableYetAreInactiveDuringADeactivation) {
    // The watcher stands before the Probe on P, so it is told first. At that moment neither P's
    // own probe nor the one on C has had its on_disable.
    const json scene = {
        {"objects",
         json::array(
             {{{"name", "P"},
               {"components", json::array({{{"type", "DisableWatcher"}}, {{"type", "Probe"}}})},
               {"children", json::array({probe_object("C")})}},
              probe_object("O"),
              probe_object("Off", false)})}};
    // Two ways to make P inactive in the hierarchy: through its own flag, and through a parent
    // that is inactive.
    const std::vector<std::pair<const char*, std::function<void(engine::Runtime&)>>> cases = {
        {"deactivated", [](engine::Runtime& r) { r.find("P")->set_active(false); }},
        {"moved under an inactive object",
         [](engine::Runtime& r) { r.find("P")->set_parent(r.find("Off")); }},
    };
    std::function<void()> hook;
    DisableWatcher::hook = &hook;
    for (const auto& [name, change] : cases) {
        load(scene);
        rt.run_frame(0.02f);
        engine::SceneObject* p = rt.find("P");
        Probe* own = p->get<Probe>();
        Probe* child = rt.find("P/C")->get<Probe>();
        Probe* other = rt.find("O")->get<Probe>();
        std::vector<bool> seen;
        // Set only after the scene is loaded and the probes are found, as it uses those pointers.
        hook = [&] {
            seen = {own->is_active_and_enabled(), child->is_active_and_enabled(),
                    other->is_active_and_enabled()};
        };
        change(rt);
        // Emptied right after the change, because the function refers to variables of this loop
        // pass and later disables would call it again.
        hook = nullptr;
        // The list starts out empty, so this also fails if the watcher was never told.
        EXPECT_EQ(seen, (std::vector<bool>{false, false, true})) << name;
        EXPECT_FALSE(own->is_active_and_enabled()) << name;
        EXPECT_FALSE(child->is_active_and_enabled()) << name;
        EXPECT_TRUE(other->is_active_and_enabled()) << name;
        // Undoes both kinds of change. For each case one of the two calls has nothing to do.
        p->set_parent(nullptr);
        p->set_active(true);
        EXPECT_TRUE(own->is_active_and_enabled()) << name;
        EXPECT_TRUE(child->is_active_and_enabled()) << name;
    }
    // The fixture's runtime outlives this test body, and its teardown can still disable a watcher.
    // Without this line the watcher would follow a pointer to a local that is gone.
    DisableWatcher::hook = nullptr;
}

TEST_F(RuntimeTest, KeysGoDownAndUpOnTheFramesAfterTheyAreQueued) {
    rt.input().queue_down("H");
    // A queued key takes effect with the next frame, not at the moment of queueing.
    rt.run_frame(0.02f);
    EXPECT_TRUE(rt.input().pressed("H"));
    EXPECT_TRUE(rt.input().held("H"));
    rt.run_frame(0.02f);
    // Pressed is true for a single frame, while held lasts until the key goes up.
    EXPECT_FALSE(rt.input().pressed("H"));
    EXPECT_TRUE(rt.input().held("H"));
    rt.input().queue_up("H");
    rt.run_frame(0.02f);
    EXPECT_TRUE(rt.input().released("H"));
    EXPECT_FALSE(rt.input().held("H"));
}

TEST_F(RuntimeTest, OnlyWebAddressesAreOpened) {
    EXPECT_TRUE(rt.app().open_url("https://example.org/game"));
    EXPECT_FALSE(rt.app().open_url("file:///etc/passwd"));
    EXPECT_FALSE(rt.app().open_url("javascript:alert(1)"));
    // The refused addresses are not recorded, so the list holds just the one that was accepted.
    EXPECT_EQ(rt.app().opened_urls().size(), 1u);
}

}  // namespace
