// Traffic lights, junction sides and pedestrians: the light cycles followed frame by frame,
// the crosswalk bookkeeping of the sides, the ragdoll fall and the population that obeys it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/Population.hpp"
#include "sdk/PopulationWalkers.hpp"
#include "sdk/TrafficVehicles.hpp"
#include "traffic/EnableLights.hpp"
#include "traffic/EnableSound.hpp"
#include "traffic/NPCStats.hpp"
#include "traffic/OneWaySemaphoreSystem.hpp"
#include "traffic/SemaphoreMovementSide.hpp"
#include "traffic/StandardSemaphoreSystem.hpp"
#include "traffic/TSemaphoreSystem.hpp"
#include "traffic/TogetherArrowSemaphoreSystem.hpp"
#include "traffic/ViewCarSemaphore.hpp"
#include "traffic/ViewPeopleSemaphore.hpp"

using engine::json;
using engine::Runtime;

namespace {

// Frames of 1/32 s: every duration below is a whole number of them, with no rounding.
constexpr float kDt = 1.0f / 32;
// Rounds to the nearest frame rather than cutting off, so 1.5 s gives 48 frames and 0.0625 s gives
// 2. The expected timelines and the loops that drive the runtime both count with it, so the two
// agree.
int frames(float seconds) { return static_cast<int>(std::lround(seconds / kDt)); }

// A lamp as a child object: slot 0 of its renderer is the body, slot 1 the glass. Tests below
// compare a view's material with slot 1, so the order of the two names matters.
json lamp(const std::string& name) {
    return {{"name", name},
            {"components",
             json::array({{{"type", "MeshRenderer"}, {"materials", {"Body", "Glass"}}}})}};
}

// The lamps are named by path ("C1/G"), because each view has children with the same short names
// G, R, Y and A. The glow names are the texture names that later tests read back from
// "_EmissionMap".
json car_view(const std::string& name) {
    return {{"name", name},
            {"components", json::array({{{"type", "ViewCarSemaphore"},
                                         {"greenG", "green_glow"},
                                         {"redG", "red_glow"},
                                         {"yellowG", "yellow_glow"},
                                         {"arrowG", "arrow_glow"},
                                         {"mshG", name + "/G"},
                                         {"mshR", name + "/R"},
                                         {"mshY", name + "/Y"},
                                         {"mshA", name + "/A"}}})},
            {"children", json::array({lamp("G"), lamp("R"), lamp("Y"), lamp("A")})}};
}

// The pedestrian counterpart of car_view(), with a red and a green lamp. The object's name is also
// the prefix of the lamp paths, so it has to be a root object for them to resolve.
json people_view(const std::string& name) {
    return {{"name", name},
            {"components", json::array({{{"type", "ViewPeopleSemaphore"},
                                         {"greenG", "green_glow"},
                                         {"redG", "red_glow"},
                                         {"mshG", name + "/G"},
                                         {"mshR", name + "/R"}}})},
            {"children", json::array({lamp("G"), lamp("R")})}};
}

// A crossing side: a trigger box 10 wide and 3 deep, with the names of the car and pedestrian
// views whose switches give it its permissions. Left without a position it stands at the origin,
// which is where tests move an object to put it inside.
json side_obj(const std::string& name, json cars, json people, engine::Vec3 at = {}) {
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"components",
             json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {10, 1, 3}}},
                          {{"type", "SemaphoreMovementSide"},
                           {"carSemaphores", std::move(cars)},
                           {"peopleSemaphores", std::move(people)}}})}};
}

// A lamp counts as lit when its material exists and has the emission keyword on. An unset material
// reads as dark instead of being dereferenced.
bool lit(const engine::MaterialRef& m) { return m && m->keyword_enabled("_EMISSION"); }

// A small world of lights and sides, read back as one line of text per frame:
// "C1:RY P1:R S1:---" (lamps lit: Red, Yellow, Green, Arrow; side permissions: Forward,
// Arrow, People).
class LightWorld {
  public:
    // Public, since the tests drive frames, raise physics events and look up objects on it
    // directly.
    Runtime rt;

    // Lamps built by lamp() name these two materials, so they are registered here, ahead of any
    // scene that is loaded.
    LightWorld() {
        rt.assets().add_material("Body");
        rt.assets().add_material("Glass");
    }

    // ASSERT_TRUE leaves just this helper when it fails, not the test that called it: the failure
    // is recorded with the loader's text, and the caller runs on.
    void load(json objects) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now({{"objects", std::move(objects)}}, "lights", errors))
            << errors;
    }

    // Gives null both for an unknown path and for an object without a T. state() relies on the
    // second case to find out what kind of object a name stands for.
    template <class T>
    T* get(const std::string& path) {
        auto* o = rt.find(path);
        return o ? o->get<T>() : nullptr;
    }

    // Letters come in the fixed order R, Y, G, A, so expected strings have to be written that way:
    // "RY" before green, "RA" for an arrow phase, "GA" for green with arrow. A view with every
    // lamp dark reads "-".
    static std::string car_state(const ViewCarSemaphore& v) {
        std::string s;
        if (lit(v.redMat)) s += 'R';
        if (lit(v.yellowMat)) s += 'Y';
        if (lit(v.greenMat)) s += 'G';
        if (lit(v.arrowMat)) s += 'A';
        return s.empty() ? "-" : s;
    }
    // Same scheme as car_state() with two lamps: "R", "G", or "-" in the dark half of a blink.
    static std::string people_state(const ViewPeopleSemaphore& v) {
        std::string s;
        if (lit(v.redMat)) s += 'R';
        if (lit(v.greenMat)) s += 'G';
        return s.empty() ? "-" : s;
    }
    // Each permission has its own place, so "-A-" is arrow alone and "FA-" is forward and arrow.
    // It reads what the side allows, which can stay on while the lamp itself is dark.
    static std::string side_state(const SemaphoreMovementSide& s) {
        return std::string(s.ForwardMoveState() ? "F" : "-") + (s.ArrowMoveState() ? "A" : "-") +
               (s.PeopleMoveState() ? "P" : "-");
    }

    // Tries the three component types in turn for each name. A name that is none of them leaves
    // just its label, so a one-way scene asked for C2 gives "C1:R C2: P1:G".
    std::string state(const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) {
            if (!out.empty()) out += ' ';
            out += n + ":";
            if (auto* c = get<ViewCarSemaphore>(n))
                out += car_state(*c);
            else if (auto* p = get<ViewPeopleSemaphore>(n))
                out += people_state(*p);
            else if (auto* s = get<SemaphoreMovementSide>(n))
                out += side_state(*s);
        }
        return out;
    }
};

// The state of a junction as runs of frames: (first frame, state).
using Segments = std::vector<std::pair<int, std::string>>;

// The expected course of a cycle, written step by step from the cycle tables.
struct Timeline {
    // Neighbouring entries differ in state; hold() and record() both merge equal ones, so the two
    // lists can be compared directly.
    Segments segs;
    // The first frame not yet described. After the last step it is the length of the whole course,
    // which the tests pass to record() as the number of samples.
    int frame = 0;

    // Adds n frames of state s. With the default durations the 64 frames of green and the first 18
    // frames of its blinking have the same text, so they become a single entry of 82 frames.
    void hold(const std::string& s, int n) {
        // A phase of no length adds no entry; pushing one would expect a state that no sample can
        // show.
        if (n <= 0) return;
        if (segs.empty() || segs.back().second != s) segs.push_back({frame, s});
        frame += n;
    }
    // A blinking phase of `max` blinks, a toggle every `period` frames; the first toggle lights
    // what is lit already, so the lamp stays lit for two periods; the phase ends one frame after
    // the last blink went dark.
    void blink(const std::string& on, const std::string& off, int period, int max) {
        // Without blinks the phase still takes one frame, with the lamp lit.
        if (max == 0) {
            hold(on, 1);
            return;
        }
        // Two periods, for the reason given above: the first toggle shows no change, and the
        // second is the first to darken the lamp.
        hold(on, 2 * period);
        // Traced for max 2 and period 9: lit 18, dark 9, lit 9, dark 1, which is 37 frames. In
        // general the phase lasts 2 * max * period + 1 frames. The last dark stretch is cut to one
        // frame because the controller moves on right after it.
        for (int k = 1; k <= max; ++k) {
            hold(off, k < max ? period : 1);
            if (k < max) hold(on, period);
        }
    }
};

// Runs the world and notes the frames at which the text changes. It takes last_frame samples but
// runs one frame fewer, because sample 0 is the state after loading.
Segments record(LightWorld& w, const std::vector<std::string>& names, int last_frame) {
    Segments segs;
    // Equal neighbours are merged exactly as in Timeline::hold(); a difference in that rule would
    // make equal courses compare as different.
    auto sample = [&](int f) {
        std::string s = w.state(names);
        if (segs.empty() || segs.back().second != s) segs.push_back({f, s});
    };
    // Taken before the first frame, to catch the all-red state that the controllers set while the
    // scene is created.
    sample(0);
    for (int f = 1; f < last_frame; ++f) {
        w.rt.run_frame(kDt);
        sample(f);
    }
    return segs;
}

// One line per change, used in failure messages so that the expected and the found course can be
// read side by side.
std::string show(const Segments& s) {
    std::string out;
    for (const auto& [f, st] : s) out += "  " + std::to_string(f) + ": " + st + "\n";
    return out;
}

// Frames between two toggles: the timer must drop below 0, so a rate of exactly n frames
// toggles after n + 1 of them; a rate shorter than a frame toggles every frame.
int flick_period(float rate) { return static_cast<int>(std::floor(rate / kDt + 1e-6)) + 1; }

// The case tables fill this by position: yellow, green, red, people, rate, arrow, then max.
// Reordering the members would silently change the meaning of those rows.
struct Durations {
    // Times are in seconds. Every one except the blink rate goes through frames(), so it should be
    // a multiple of 1/32 s; the rate goes through flick_period() and may be any value.
    float yellow = 1, green = 2, red = 1, people = 2, rate = 0.25f, arrow = 1.5f;
    // The number of times the lamp goes dark in a blinking phase; 0 means no blinking.
    int max = 2;
    // Leaves out arrowTime, because the one-way controller has no field of that name.
    json fields() const {
        return {{"yellowTime", yellow}, {"greenTime", green}, {"redTime", red},
                {"peopleTime", people}, {"flickRate", rate},  {"maxFlickCount", max}};
    }
    // For the controllers that have arrow lights. It builds on fields(), so a field added there
    // reaches these controllers as well.
    json fields_with_arrow() const {
        json f = fields();
        f["arrowTime"] = arrow;
        return f;
    }
};

// The controller's object carries a trigger box of its own, 10 by 10, which is the junction area
// of the crosswalk tests. The fields are taken by value, so adding the type leaves the caller's
// copy as it was.
json controller(const std::string& type, json fields) {
    fields["type"] = type;
    return {{"name", "Junction"},
            {"components",
             json::array(
                 {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {10, 1, 10}}}, fields})}};
}

// One parameter row. The name goes into the test's name and the durations into both the scene and
// the expected timeline.
struct CycleCase {
    const char* name;
    Durations d;
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

// The rows cover the edges of flick_period(): 0.25 s is 8 frames and toggles after 9, 0.01 s is
// under a frame and toggles every frame, and 0.0625 s is exactly 2 frames and toggles after 3. Row
// two covers a blink count of 0.
const CycleCase kCycleCases[] = {
    {"two blinks of nine frames", {}},
    {"no blinking", {1, 2, 1, 2, 0.25f, 1.5f, 0}},
    {"flick rate shorter than a frame", {1, 2, 1, 2, 0.01f, 1.5f, 3}},
    {"flick rate of exactly two frames", {0.5f, 1, 0.75f, 1.5f, 0.0625f, 1, 4}},
};

// --- one-way ---------------------------------------------------------------------------------

json one_way_scene(const Durations& d) {
    // The one-way controller takes a single list of car lights and a single list of pedestrian
    // lights; with one view in each, the whole junction fits in three state fields.
    json f = d.fields();
    f["firstWayCarLights"] = {"C1"};
    f["allPeopleLights"] = {"P1"};
    // The controller comes first, so it lights its reds before the views have taken their
    // materials.
    return {controller("OneWaySemaphoreSystem", f), car_view("C1"), people_view("P1"),
            side_obj("S1", {"C1"}, {"P1"})};
}

class OneWayCycle : public ::testing::TestWithParam<CycleCase> {};

// Builds the whole expected course first, then records as many frames and compares the two lists.
// Three cycles show that the controller starts again cleanly; with the default durations a cycle
// is 330 frames, so 991 samples are taken.
TEST_P(OneWayCycle, FollowsTheCycleTableFrameByFrame) {
    const Durations d = GetParam().d;
    LightWorld w;
    w.load(one_way_scene(d));

    // Keeps the order C1, P1, S1, which has to match the list of names given to record() below.
    auto st = [](const std::string& car, const std::string& ppl, const std::string& s) {
        return "C1:" + car + " P1:" + ppl + " S1:" + s;
    };
    const int P = flick_period(d.rate);
    Timeline t;
    t.hold(st("R", "R", "---"), 1);  // after creation, until the first frame starts the cycle
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Yellow joins the red before green; the side gives no permission yet.
        t.hold(st("RY", "R", "---"), frames(d.yellow));
        t.hold(st("G", "R", "F--"), frames(d.green));
        // The side keeps its forward permission while the lamp is dark, because this blinking
        // switches just the glow and raises no event.
        t.blink(st("G", "R", "F--"), st("-", "R", "F--"), P, d.max);
        // Here green is switched off with an event, which is what takes the forward permission
        // away from the side.
        t.hold(st("Y", "R", "---"), frames(d.yellow));
        // A gap with everything red between the cars' yellow and the pedestrians' green, and again
        // after the pedestrians' blinking. It keeps the two greens from touching.
        t.hold(st("R", "R", "---"), frames(d.red));
        t.hold(st("R", "G", "--P"), frames(d.people));
        t.blink(st("R", "G", "--P"), st("R", "-", "--P"), P, d.max);
        t.hold(st("R", "R", "---"), frames(d.red));
    }
    // Recording exactly t.frame samples ends both lists on the same frame; one sample more would
    // already show the next cycle's red and yellow.
    Segments got = record(w, {"C1", "P1", "S1"}, t.frame);
    EXPECT_EQ(got, t.segs) << "expected:\n" << show(t.segs) << "found:\n" << show(got);
    auto* sys = w.get<OneWaySemaphoreSystem>("Junction");
    // The toggle state has to come back to false, since the next blinking phase starts from it and
    // would otherwise begin with the lamp going dark.
    EXPECT_FALSE(sys->currentFlickerState)
        << "every blinking phase ends with the toggle state false";
}

INSTANTIATE_TEST_SUITE_P(Durations, OneWayCycle, ::testing::ValuesIn(kCycleCases),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in a parameter's
                             // name, so the spaces are replaced: "no blinking" becomes
                             // "no_blinking". Two rows that end up with the same name would be
                             // refused.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// --- standard and together-arrow ---------------------------------------------------------------

struct TwoWayCase {
    const char* name;
    // With true the first way (C1) has its turn first, with false the second way (C2). The tests
    // turn this into w1, the way expected to start.
    bool blockFirstWay;
    // Replaces Durations::max; the other durations stay at their defaults.
    int max;
};

void PrintTo(const TwoWayCase& c, std::ostream* os) { *os << c.name; }

// Both starting orders with blinking, and one order without it.
const TwoWayCase kTwoWayCases[] = {
    {"first_way_first", true, 2},
    {"second_way_first", false, 2},
    {"second_way_first_no_blinking", false, 0},
};

// Serves both controllers that have two ways, since they share their field names. Both sides list
// the same pedestrian view P1, so both get the people permission at the same moment.
json two_way_scene(const std::string& type, const Durations& d, bool block_first) {
    json f = d.fields_with_arrow();
    f["firstWayCarLights"] = {"C1"};
    f["secondWayCarLights"] = {"C2"};
    f["allPeopleLights"] = {"P1"};
    // Decides which way goes first; the expected timeline is built from the same value.
    f["blockFirstWay"] = block_first;
    return {controller(type, f),
            car_view("C1"),
            car_view("C2"),
            people_view("P1"),
            side_obj("S1", {"C1"}, {"P1"}),
            side_obj("S2", {"C2"}, {"P1"})};
}

// "C1:.. C2:.. P1:.. S1:.. S2:.." with way w (0 or 1) showing `car` and side state `s`, the
// other way red and its side `other`.
std::string two_way(int w, const std::string& car, const std::string& ppl, const std::string& s,
                    const std::string& other = "---") {
    // The way that does not have its turn shows plain red.
    std::string c1 = w == 0 ? car : "R", c2 = w == 1 ? car : "R";
    std::string s1 = w == 0 ? s : other, s2 = w == 1 ? s : other;
    // For example, two_way(1, "G", "R", "F--") gives "C1:R C2:G P1:R S1:--- S2:F--".
    return "C1:" + c1 + " C2:" + c2 + " P1:" + ppl + " S1:" + s1 + " S2:" + s2;
}

// The pedestrian part, the same for both controllers with two ways: green, blinking, then an
// all-red gap before the first way's next turn.
void people_phase(Timeline& t, const Durations& d, int P) {
    // Both sides keep the people permission in the dark half of the blink, because the lamp's glow
    // changes without an event.
    std::string on = "C1:R C2:R P1:G S1:--P S2:--P", off = "C1:R C2:R P1:- S1:--P S2:--P";
    t.hold(on, frames(d.people));
    t.blink(on, off, P, d.max);
    t.hold("C1:R C2:R P1:R S1:--- S2:---", frames(d.red));
}

class StandardCycle : public ::testing::TestWithParam<TwoWayCase> {};

// Checks the order of the five phases and the lamps in each: both straight greens, both arrows,
// then the pedestrians. A second cycle shows that the order stays the same after the wrap.
TEST_P(StandardCycle, CarPhasesThenArrowPhasesThenPedestrians) {
    Durations d;
    d.max = GetParam().max;
    LightWorld w;
    w.load(two_way_scene("StandardSemaphoreSystem", d, GetParam().blockFirstWay));
    const int P = flick_period(d.rate);
    // Way 0 is C1 with S1, and way 1 is C2 with S2.
    const int w1 = GetParam().blockFirstWay ? 0 : 1, w2 = 1 - w1;
    Timeline t;
    // All red, so the way passed here makes no difference to the text.
    t.hold(two_way(0, "R", "R", "---"), 1);
    // One way's straight green, from red and yellow to the all-red gap that closes it.
    auto car_phase = [&](int way) {
        t.hold(two_way(way, "RY", "R", "---"), frames(d.yellow));
        t.hold(two_way(way, "G", "R", "F--"), frames(d.green));
        t.blink(two_way(way, "G", "R", "F--"), two_way(way, "-", "R", "F--"), P, d.max);
        t.hold(two_way(way, "Y", "R", "---"), frames(d.yellow));
        t.hold(two_way(way, "R", "R", "---"), frames(d.red));
    };
    // The red lamp stays lit beside the arrow, and the phase has no yellow before or after it.
    // While the arrow is dark in a blink the view reads "R", yet the side still allows the turn.
    auto arrow_phase = [&](int way) {
        t.hold(two_way(way, "RA", "R", "-A-"), frames(d.arrow));
        t.blink(two_way(way, "RA", "R", "-A-"), two_way(way, "R", "R", "-A-"), P, d.max);
        t.hold(two_way(way, "R", "R", "---"), frames(d.red));
    };
    // The loop lists the phases in the order the controller has to follow; the all-red gap closing
    // each phase keeps neighbouring phases apart.
    for (int cycle = 0; cycle < 2; ++cycle) {
        car_phase(w1);
        car_phase(w2);
        arrow_phase(w1);
        arrow_phase(w2);
        people_phase(t, d, P);
    }
    Segments got = record(w, {"C1", "C2", "P1", "S1", "S2"}, t.frame);
    EXPECT_EQ(got, t.segs) << "expected:\n" << show(t.segs) << "found:\n" << show(got);
    // After two whole cycles the field must hold the value the scene gave it, otherwise the next
    // cycle would start with the other way.
    EXPECT_EQ(w.get<StandardSemaphoreSystem>("Junction")->blockFirstWay, GetParam().blockFirstWay);
}

INSTANTIATE_TEST_SUITE_P(Ways, StandardCycle, ::testing::ValuesIn(kTwoWayCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TogetherArrowCycle : public ::testing::TestWithParam<TwoWayCase> {};

// There is no separate arrow phase here, so arrowTime does not appear in the expected course: the
// arrow lasts as long as the green.
TEST_P(TogetherArrowCycle, GreenAndArrowTogetherPerWayThenPedestrians) {
    Durations d;
    d.max = GetParam().max;
    LightWorld w;
    w.load(two_way_scene("TogetherArrowSemaphoreSystem", d, GetParam().blockFirstWay));
    const int P = flick_period(d.rate);
    const int w1 = GetParam().blockFirstWay ? 0 : 1, w2 = 1 - w1;
    Timeline t;
    t.hold(two_way(0, "R", "R", "---"), 1);
    auto car_phase = [&](int way) {
        t.hold(two_way(way, "RY", "R", "---"), frames(d.yellow));
        // Both permissions come together, and both stay while the two lamps blink.
        t.hold(two_way(way, "GA", "R", "FA-"), frames(d.green));
        // Green and arrow blink together: both lit or both dark.
        t.blink(two_way(way, "GA", "R", "FA-"), two_way(way, "-", "R", "FA-"), P, d.max);
        // Green and arrow go off with their events at the same time, so the side loses both
        // permissions in one frame.
        t.hold(two_way(way, "Y", "R", "---"), frames(d.yellow));
        t.hold(two_way(way, "R", "R", "---"), frames(d.red));
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        car_phase(w1);
        car_phase(w2);
        people_phase(t, d, P);
    }
    Segments got = record(w, {"C1", "C2", "P1", "S1", "S2"}, t.frame);
    EXPECT_EQ(got, t.segs) << "expected:\n" << show(t.segs) << "found:\n" << show(got);
}

INSTANTIATE_TEST_SUITE_P(Ways, TogetherArrowCycle, ::testing::ValuesIn(kTwoWayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- T-junction --------------------------------------------------------------------------------

json t_scene(const Durations& d) {
    // This controller needs arrowTime as well, because both its ways have an arrow phase.
    json f = d.fields_with_arrow();
    f["firstWayCarLights"] = {"C1"};
    f["secondWayCarLights"] = {"C2"};
    // Each crossing has its own list instead of one for all pedestrians, because P2 goes green
    // together with the cars of C1 while P1 has to stay red.
    f["firstWayPeopleLights"] = {"P1"};
    f["secondWayPeopleLights"] = {"P2"};
    return {controller("TSemaphoreSystem", f),
            car_view("C1"),
            car_view("C2"),
            people_view("P1"),
            people_view("P2"),
            side_obj("S1", {"C1"}, {"P1"}),
            side_obj("S2", {"C2"}, {"P2"})};
}

class TCycle : public ::testing::TestWithParam<CycleCase> {};

// Follows both car views, both crossings and both sides through two cycles, for each blink
// setting. The important differences are in the sides: they hold their permission through silent
// blinking and lose it in the announced blinking of the last phase.
TEST_P(TCycle, FourPhasesWithAnnouncedPedestrianBlinking) {
    const Durations d = GetParam().d;
    LightWorld w;
    w.load(t_scene(d));
    const int P = flick_period(d.rate);
    auto st = [](const std::string& c1, const std::string& c2, const std::string& p1,
                 const std::string& p2, const std::string& s1, const std::string& s2) {
        // The argument order is lights first and sides last, the same as the names passed to
        // record().
        return "C1:" + c1 + " C2:" + c2 + " P1:" + p1 + " P2:" + p2 + " S1:" + s1 + " S2:" + s2;
    };
    Timeline t;
    // Everything is red after loading, until the first frame starts the cycle.
    t.hold(st("R", "R", "R", "R", "---", "---"), 1);
    for (int cycle = 0; cycle < 2; ++cycle) {
        // 0: through-way green, the second crossing green with it (its blinking silent).
        t.hold(st("RY", "R", "R", "R", "---", "---"), frames(d.yellow));
        // S2 allows pedestrians while S1 allows forward traffic: the one overlap that this
        // junction permits.
        t.hold(st("G", "R", "R", "G", "F--", "--P"), frames(d.green));
        t.blink(st("G", "R", "R", "G", "F--", "--P"), st("-", "R", "R", "-", "F--", "--P"), P,
                d.max);
        // Car green and the second crossing's green end in the same frame, so no pedestrian is
        // allowed once the cars show yellow.
        t.hold(st("Y", "R", "R", "R", "---", "---"), frames(d.yellow));
        t.hold(st("R", "R", "R", "R", "---", "---"), frames(d.red));
        // 1: through-way arrow; 2: side-way arrow (the side way never gets a straight green).
        t.hold(st("RA", "R", "R", "R", "-A-", "---"), frames(d.arrow));
        t.blink(st("RA", "R", "R", "R", "-A-", "---"), st("R", "R", "R", "R", "-A-", "---"), P,
                d.max);
        // The gap between the two arrow phases, so that the two ways' arrows never follow each
        // other directly.
        t.hold(st("R", "R", "R", "R", "---", "---"), frames(d.red));
        t.hold(st("R", "RA", "R", "R", "---", "-A-"), frames(d.arrow));
        t.blink(st("R", "RA", "R", "R", "---", "-A-"), st("R", "R", "R", "R", "---", "-A-"), P,
                d.max);
        t.hold(st("R", "R", "R", "R", "---", "---"), frames(d.red));
        // 3: both crossings; every toggle is an event, so the sides blink along.
        t.hold(st("R", "R", "G", "G", "--P", "--P"), frames(d.people));
        // In the dark frames the sides read "---", unlike in the phases above, where the
        // permission survives the dark half.
        t.blink(st("R", "R", "G", "G", "--P", "--P"), st("R", "R", "-", "-", "---", "---"), P,
                d.max);
        t.hold(st("R", "R", "R", "R", "---", "---"), frames(d.red));
    }
    Segments got = record(w, {"C1", "C2", "P1", "P2", "S1", "S2"}, t.frame);
    EXPECT_EQ(got, t.segs) << "expected:\n" << show(t.segs) << "found:\n" << show(got);
}

INSTANTIATE_TEST_SUITE_P(Durations, TCycle, ::testing::ValuesIn(kCycleCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// Listens to the view itself rather than to the side, since a side that is told the same value
// twice looks no different and would hide the repeated switch to green.
TEST(TCycle, PhaseThreeRaisesTheGreenEventAtEveryToggle) {
    Durations d;
    d.max = 3;
    LightWorld w;
    w.load(t_scene(d));
    // Time and value of every switch. The comparison uses the values alone; the times can help
    // when a failure is looked into.
    std::vector<std::pair<double, bool>> events;
    w.get<ViewPeopleSemaphore>("P1")->OnPeopleGreenChanged.add([&](bool on) {
        events.push_back({w.rt.time().time, on});
    });
    // Phase 3 begins after phases 0 to 2; the first crossing is dark until then.
    auto* sys = w.get<TSemaphoreSystem>("Junction");
    while (sys->semState != 3) w.rt.run_frame(kDt);
    while (sys->semState == 3) w.rt.run_frame(kDt);
    // Green on, then 2 * max toggles (the first one lighting it again), then off at the end.
    std::vector<bool> values;
    for (auto& e : events) values.push_back(e.second);
    // Eight events for max 3: one when the phase starts, six toggles (on, off, three times over)
    // and one off at the end. The doubled true at the front and the doubled false at the back are
    // the switches that repeat the state already shown.
    EXPECT_EQ(values, (std::vector<bool>{true, true, false, true, false, true, false, false}));
}

// --- junctions with missing lights ------------------------------------------------------------

struct MissingLightsCase {
    const char* name;
    // The registered type name: it goes into the scene and is also used to look up the type
    // description.
    const char* type;
    // The field whose value shows how the cycle proceeds. The one-way controller has no semState,
    // so its boolean for the pedestrian phase is followed instead.
    const char* phase_field;
    std::vector<const char*> lists;  // light lists given one unset entry; none given: all empty
    // The values expected one after another, each written once however many frames it lasts. The
    // last entries go past the wrap, which proves that the cycle starts again.
    std::vector<std::string> phases;
};

void PrintTo(const MissingLightsCase& c, std::ostream* os) { *os << c.name; }

class MissingLights : public ::testing::TestWithParam<MissingLightsCase> {};

// The scene holds a controller and nothing else, so every light list is empty or has one null
// entry. The phase must still move on, because its timing comes from the controller and not from
// the lights.
TEST_P(MissingLights, EmptyOrUnsetLightListsSkipTheirLoopsAndTheCycleGoesOn) {
    const auto& c = GetParam();
    json f = Durations{}.fields_with_arrow();
    // The one-way type has no such field, so it may not appear in its scene description.
    if (std::string(c.type) == "OneWaySemaphoreSystem") f.erase("arrowTime");
    // One null entry makes a list that is not empty but whose light is unset, a different path
    // from the empty list.
    for (const char* list : c.lists) f[list] = json::array({nullptr});
    LightWorld w;
    w.load(json::array({controller(c.type, f)}));
    auto* sys = w.rt.find("Junction");
    // The phase is read by name through the type's description, so one test body serves four
    // controller types without casting to each.
    const auto* type = engine::Registry::instance().find(c.type);
    const auto* phase = type->field(c.phase_field);
    const engine::Component* comp = nullptr;
    // The object also has a box collider, so the controller is picked out by its type name.
    for (const auto& x : sys->components())
        if (x->type().name == c.type) comp = x.get();
    ASSERT_NE(comp, nullptr);
    std::vector<std::string> seen;
    // Stops as soon as enough phases were seen; the limit of 90 s, 2880 frames, makes a stuck
    // cycle fail instead of running on forever.
    for (int i = 0; i < frames(90) && seen.size() < c.phases.size(); ++i) {
        w.rt.run_frame(kDt);
        std::string now = phase->text(*comp);
        // Notes a value just when it changes. The first one is read after the first frame, which
        // is why the lists above begin at 1 for some controllers and at 0 for the T-junction.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    EXPECT_EQ(seen, c.phases);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, MissingLights,
    ::testing::Values(
        MissingLightsCase{"one_way_empty",
                          "OneWaySemaphoreSystem",
                          "peopleSemaphoreState",
                          {},
                          {"false", "true", "false", "true"}},
        MissingLightsCase{"one_way_unset",
                          "OneWaySemaphoreSystem",
                          "peopleSemaphoreState",
                          {"firstWayCarLights", "allPeopleLights"},
                          {"false", "true", "false", "true"}},
        MissingLightsCase{"standard_empty",
                          "StandardSemaphoreSystem",
                          "semState",
                          {},
                          {"1", "2", "3", "4", "5", "0", "1", "2"}},
        MissingLightsCase{"together_arrow_unset",
                          "TogetherArrowSemaphoreSystem",
                          "semState",
                          {"firstWayCarLights", "secondWayCarLights", "allPeopleLights"},
                          {"1", "2", "3", "0", "1", "2"}},
        MissingLightsCase{
            "t_junction_empty", "TSemaphoreSystem", "semState", {}, {"0", "1", "2", "3", "0", "1"}},
        MissingLightsCase{"t_junction_unset",
                          "TSemaphoreSystem",
                          "semState",
                          {"firstWayCarLights", "secondWayCarLights", "firstWayPeopleLights",
                           "secondWayPeopleLights"},
                          {"0", "1", "2", "3", "0", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- never two conflicting greens ------------------------------------------------------------

bool car_moves(const ViewCarSemaphore& v) {
    // A car view out of red counts as moving, even with every lamp dark: in the dark half of a
    // blink the cars still have their permission. Red together with yellow or an arrow counts too.
    return lit(v.greenMat) || lit(v.yellowMat) || lit(v.arrowMat) || !lit(v.redMat);
}
// The same rule for a crossing: dark in a blink is still a pedestrian's turn, and a lit red alone
// is not.
bool people_move(const ViewPeopleSemaphore& v) { return lit(v.greenMat) || !lit(v.redMat); }

// The durations here need no expected timeline, so uneven values such as a blink rate of 0.4 s can
// be used.
struct ConflictCase {
    const char* type;
    Durations d;
};

void PrintTo(const ConflictCase& c, std::ostream* os) {
    *os << c.type << " blinking " << c.d.max << " x " << c.d.rate;
}

class NoConflict : public ::testing::TestWithParam<ConflictCase> {};

// Checks a rule in every frame instead of an exact course, over ten minutes or 19200 frames, so
// that many cycles with various timings are covered.
TEST_P(NoConflict, PedestrianGreenNeverMeetsACarGreenYellowOrArrow) {
    const auto& c = GetParam();
    LightWorld w;
    if (std::string(c.type) == "OneWaySemaphoreSystem")
        w.load(one_way_scene(c.d));
    else
        w.load(two_way_scene(c.type, c.d, false));
    auto* c1 = w.get<ViewCarSemaphore>("C1");
    // Null for the one-way controller, whose scene has no second way; the loop tests for that
    // before using it.
    auto* c2 = w.get<ViewCarSemaphore>("C2");
    auto* p1 = w.get<ViewPeopleSemaphore>("P1");
    int people_frames = 0, car_frames = 0;
    for (int f = 0; f < frames(600); ++f) {
        w.rt.run_frame(kDt);
        // Without a second way this stays false, and the check on both ways below then holds by
        // itself.
        bool way2 = c2 && car_moves(*c2);
        bool cars = car_moves(*c1) || way2;
        bool people = people_move(*p1);
        // ASSERT rather than EXPECT, so that one conflict ends the run instead of being reported
        // again for every frame it lasts.
        ASSERT_FALSE(cars && people)
            << "at " << w.rt.time().time << " s: " << w.state({"C1", "C2", "P1"});
        // The two ways must not be out of red together either, whatever the pedestrians have.
        bool both_ways = car_moves(*c1) && way2;
        ASSERT_FALSE(both_ways) << "both ways moving at " << w.rt.time().time << " s";
        people_frames += people;
        car_frames += cars;
    }
    // Guards against an empty success: a controller stuck on red would meet both rules above
    // without ever having been tested.
    EXPECT_GT(people_frames, 0);
    EXPECT_GT(car_frames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, NoConflict,
    ::testing::Values(ConflictCase{"OneWaySemaphoreSystem", {1, 2, 1, 2, 0.25f, 1.5f, 2}},
                      ConflictCase{"OneWaySemaphoreSystem", {0.5f, 7, 0.5f, 3, 0.01f, 1, 5}},
                      ConflictCase{"StandardSemaphoreSystem", {1, 2, 1, 2, 0.25f, 1.5f, 2}},
                      ConflictCase{"StandardSemaphoreSystem", {2, 5, 0.5f, 4, 0.4f, 3, 0}},
                      ConflictCase{"TogetherArrowSemaphoreSystem", {1, 2, 1, 2, 0.25f, 1.5f, 2}},
                      ConflictCase{"TogetherArrowSemaphoreSystem", {3, 9, 2, 6, 0.5f, 2, 3}}));

// The T-junction needs rules of its own, since its second crossing is meant to be green beside the
// through way.
TEST(NoConflict, TJunctionCrossingsMeetOnlyTheThroughWayStraightGreen) {
    LightWorld w;
    w.load(t_scene({}));
    auto* c1 = w.get<ViewCarSemaphore>("C1");
    auto* c2 = w.get<ViewCarSemaphore>("C2");
    auto* p1 = w.get<ViewPeopleSemaphore>("P1");
    auto* p2 = w.get<ViewPeopleSemaphore>("P2");
    for (int f = 0; f < frames(600); ++f) {
        w.rt.run_frame(kDt);
        // Put together in each frame, so that whichever check fails can name the time and the
        // lamps.
        std::string at =
            " at " + std::to_string(w.rt.time().time) + " s: " + w.state({"C1", "C2", "P1", "P2"});
        // The first crossing has the strict rule: no car view may be out of red beside it.
        ASSERT_FALSE(people_move(*p1) && (car_moves(*c1) || car_moves(*c2))) << at;
        // For the second crossing the first way may be green, or dark in a blink, so yellow and
        // arrow are ruled out for it, while the second way has to be plain red.
        if (people_move(*p2)) {
            ASSERT_FALSE(car_moves(*c2)) << at;
            ASSERT_FALSE(lit(c1->yellowMat) || lit(c1->arrowMat)) << at;
        }
        ASSERT_FALSE(lit(c2->greenMat)) << "the side way never gets a straight green" << at;
    }
}

// --- what scene files see ------------------------------------------------------------------

struct FieldsCase {
    const char* type;
    // The field names in the order they have to be described, not just as a set.
    std::vector<std::string> fields;
};

void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.type; }

// The complete list for the one-way controller and the first part of the list for the two
// controllers with two ways.
const std::vector<std::string> kControllerFields = {"flickType",
                                                    "currentFlickCount",
                                                    "currentFlickRate",
                                                    "greenFlicking",
                                                    "currentFlickerState",
                                                    "allPeopleLights",
                                                    "greenTime",
                                                    "yellowTime",
                                                    "redTime",
                                                    "peopleTime",
                                                    "flickRate",
                                                    "maxFlickCount",
                                                    "curCarLights",
                                                    "peopleSemaphoreState",
                                                    "firstWayCarLights"};

// The five extra names go at the end, because the comparison depends on the order: shared fields
// come first.
std::vector<std::string> standard_fields() {
    auto f = kControllerFields;
    for (const char* n :
         {"semState", "cachedWay", "secondWayCarLights", "arrowTime", "blockFirstWay"})
        f.push_back(n);
    return f;
}

// Shared by the pedestrian view and the plain lamp control, which have the same six fields; the
// car view adds to them.
const std::vector<std::string> kLampFields = {"greenMat", "redMat", "greenG",
                                              "redG",     "mshG",   "mshR"};

// Adds the yellow and arrow lamps behind the shared six.
std::vector<std::string> car_view_fields() {
    auto f = kLampFields;
    for (const char* n : {"yellowMat", "arrowMat", "yellowG", "arrowG", "mshY", "mshA"})
        f.push_back(n);
    return f;
}

class SceneFields : public ::testing::TestWithParam<FieldsCase> {};

// Adding, renaming or moving a described field changes what scene files see and makes this fail,
// so the lists here have to be updated along with such a change.
TEST_P(SceneFields, EveryFieldIsDescribedInDeclarationOrder) {
    const auto* type = engine::Registry::instance().find(GetParam().type);
    ASSERT_NE(type, nullptr);
    std::vector<std::string> names;
    for (const auto& f : type->fields) names.push_back(f.name);
    EXPECT_EQ(names, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, SceneFields,
    ::testing::Values(
        FieldsCase{"SemaphoreMovementSide",
                   {"passersbies", "arrowMoveState", "forwardMoveState", "peopleMoveState",
                    "flicker", "carSemaphores", "peopleSemaphores"}},
        FieldsCase{"OneWaySemaphoreSystem", kControllerFields},
        FieldsCase{"StandardSemaphoreSystem", standard_fields()},
        FieldsCase{"TogetherArrowSemaphoreSystem", standard_fields()},
        FieldsCase{
            "TSemaphoreSystem",
            {"semState", "currentFlickCount", "currentFlickRate", "greenFlicking",
             "currentFlickerState", "curCarLights", "firstWayCarLights", "secondWayCarLights",
             "firstWayPeopleLights", "secondWayPeopleLights", "greenTime", "yellowTime", "redTime",
             "peopleTime", "flickRate", "arrowTime", "maxFlickCount"}},
        FieldsCase{"TLGraphicsControl", kLampFields},
        FieldsCase{"ViewCarSemaphore", car_view_fields()},
        FieldsCase{"ViewPeopleSemaphore", kLampFields},
        FieldsCase{"NPCStats",
                   {"anim", "rigbody", "passersby", "peopleController", "hit", "destroy",
                    "timeToDestroy", "boundsMass", "ragdollElements", "col"}},
        FieldsCase{"EnableLights", {"myLight"}}, FieldsCase{"EnableSound", {"pSound"}},
        FieldsCase{"LightManager", {"TCrossroad", "standardCrossroad"}}),
    [](const auto& info) { return std::string(info.param.type); });

// Covers both spellings of the enum in a scene, a name and a number, and a number outside its
// range.
TEST(SceneFields, AFlickTypeIsWrittenByNameOrValue) {
    const auto* type = engine::Registry::instance().find("StandardSemaphoreSystem");
    const auto* f = type->field("flickType");
    ASSERT_NE(f, nullptr);
    // The default is given as text in the named form, not as a number.
    EXPECT_EQ(f->default_text, "CarGreen");
    LightWorld w;
    w.load(
        {{{"name", "A"},
          {"components",
           json::array({{{"type", "StandardSemaphoreSystem"}, {"flickType", "Arrow"}}})}},
         {{"name", "B"},
          {"components", json::array({{{"type", "StandardSemaphoreSystem"}, {"flickType", 2}}})}}});
    EXPECT_EQ(w.get<StandardSemaphoreSystem>("A")->flickType, FlickType::Arrow);
    // The number 2 and the name PeopleGreen mean the same value; 3, tried below, is one past the
    // last that is accepted.
    EXPECT_EQ(w.get<StandardSemaphoreSystem>("B")->flickType, FlickType::PeopleGreen);
    std::string errors;
    // A bad value has to make the whole load fail, and the error text must say which kind of value
    // was wrong.
    EXPECT_FALSE(w.rt.load_scene_json_now(
        {{"objects",
          {{{"name", "C"},
            {"components",
             json::array({{{"type", "OneWaySemaphoreSystem"}, {"flickType", 3}}})}}}}},
        "bad", errors));
    EXPECT_NE(errors.find("flick type"), std::string::npos) << errors;
}

// --- light views -------------------------------------------------------------------------------

TEST(LightViews, GlowSwitchesAnnounceNothingLampSwitchesTellEverySubscriber) {
    LightWorld w;
    // Two sides follow the same two views, to show that an event reaches each subscriber and not
    // just the first or the last.
    w.load({car_view("C1"), people_view("P1"), side_obj("S1", {"C1"}, {"P1"}),
            side_obj("S2", {"C1"}, {"P1"})});
    auto* c = w.get<ViewCarSemaphore>("C1");
    auto* p = w.get<ViewPeopleSemaphore>("P1");
    auto* s1 = w.get<SemaphoreMovementSide>("S1");
    auto* s2 = w.get<SemaphoreMovementSide>("S2");

    EXPECT_EQ(LightWorld::side_state(*s1), "---")
        << "before the first event every permission is false";
    // Each of these three switches the lamp and raises its event; together they give the side
    // forward, arrow and people.
    c->ChangeGreen(true);
    c->ChangeArrow(true);
    p->ChangeGreen(true);
    EXPECT_EQ(c->greenMat->texture("_EmissionMap"), "green_glow");
    EXPECT_EQ(LightWorld::side_state(*s1), "FAP");
    EXPECT_EQ(LightWorld::side_state(*s2), "FAP");

    // The Emission versions change the glow without telling anyone. The controllers use this
    // difference for silent blinking: all lamps are dark here while both sides still read "FAP".
    c->ChangeGreenEmission(false);
    c->ChangeArrowEmission(false);
    p->ChangeGreenEmission(false);
    EXPECT_EQ(LightWorld::car_state(*c), "-");
    EXPECT_EQ(LightWorld::people_state(*p), "-");
    EXPECT_EQ(LightWorld::side_state(*s1), "FAP") << "glow-only switches raise no event";

    // Switched off with the event this time: forward goes, and the two permissions that were not
    // touched stay.
    c->ChangeGreen(false);
    EXPECT_EQ(LightWorld::side_state(*s1), "-AP");
    EXPECT_EQ(LightWorld::side_state(*s2), "-AP");
    // Switching a dark lamp off again still announces it.
    c->ChangeArrow(false);
    // The second call finds the lamp dark already. The side has to end with the permission off
    // however often it is told.
    c->ChangeArrow(false);
    p->ChangeGreen(false);
    EXPECT_EQ(LightWorld::side_state(*s1), "---");
}

TEST(LightViews, EachLampLightsItsOwnGlassEvenWhenTheSceneSharesTheMaterial) {
    LightWorld w;
    // Eight lamps whose renderers all name the same "Glass" material.
    w.load({car_view("C1"), car_view("C2")});
    auto* a = w.get<ViewCarSemaphore>("C1");
    auto* b = w.get<ViewCarSemaphore>("C2");
    a->ChangeGreen(true);
    EXPECT_TRUE(lit(a->greenMat));
    EXPECT_FALSE(lit(b->greenMat));
    EXPECT_FALSE(lit(a->yellowMat));
    // The material registered in the assets has to stay dark. Were the keyword switched on there,
    // every lamp that names it would light up.
    EXPECT_FALSE(w.rt.assets().material("Glass")->keyword_enabled("_EMISSION"));
    // The view's glass is the renderer's own slot 1.
    EXPECT_EQ(a->greenMat, w.rt.find("C1/G")->get<engine::MeshRenderer>()->materials[1]);
}

// Lamps in the same state show one glass; switching one gives it another and leaves the
// others as they were, and a glow-only switch keeps the glow texture it had.
TEST(LightViews, LampsInTheSameStateShareOneGlass) {
    LightWorld w;
    w.load({car_view("C1"), car_view("C2")});
    auto* a = w.get<ViewCarSemaphore>("C1");
    auto* b = w.get<ViewCarSemaphore>("C2");
    // Neither lamp has been switched yet, so they are in the same state and must hold the same
    // material object. EXPECT_EQ compares which object it is, not how it looks.
    EXPECT_EQ(a->greenMat, b->greenMat);
    a->ChangeGreen(true);
    b->ChangeGreen(true);
    EXPECT_EQ(a->greenMat, b->greenMat);
    // Lamp b leaves the shared lit glass. Switching the shared object itself off would have
    // darkened lamp a as well.
    b->ChangeGreen(false);
    EXPECT_TRUE(lit(a->greenMat));
    EXPECT_FALSE(lit(b->greenMat));
    // A glow-only switch leads back to the very glass lamp a shows, which is possible just because
    // b kept its "green_glow" texture while it was dark.
    b->ChangeGreenEmission(true);
    EXPECT_EQ(b->greenMat, a->greenMat);
    EXPECT_EQ(b->greenMat->texture("_EmissionMap"), "green_glow");
    // The renderer's slot must follow each change of glass; a view that updated its own reference
    // alone would leave the old glass on screen.
    EXPECT_EQ(b->greenMat, w.rt.find("C2/G")->get<engine::MeshRenderer>()->materials[1]);
    EXPECT_FALSE(lit(a->redMat)) << "the red lamp started out with the same glass";
}

TEST(LightViews, ARedSwitchedOnBeforeTheViewsCreationLightsTheRightLamp) {
    LightWorld w;
    json f = Durations{}.fields();
    f["firstWayCarLights"] = {"C1"};
    f["allPeopleLights"] = {"P1"};
    // The controller is listed first, so it switches the reds on before the views have been set
    // up.
    w.load({controller("OneWaySemaphoreSystem", f), car_view("C1"), people_view("P1")});
    auto* c = w.get<ViewCarSemaphore>("C1");
    // Read before any frame has run, so the red comes from creating the scene and not from the
    // cycle.
    EXPECT_EQ(LightWorld::car_state(*c), "R");
    EXPECT_EQ(c->redMat, w.rt.find("C1/R")->get<engine::MeshRenderer>()->materials[1]);
    EXPECT_EQ(c->redMat->texture("_EmissionMap"), "red_glow");
}

TEST(LightViews, EventSubscribersAreCalledInOrderAndCanBeRemoved) {
    LightEvent e;
    std::string calls;
    // add() returns the number that remove() needs later to take out this one subscriber.
    int a = e.add([&](bool v) { calls += v ? "a1" : "a0"; });
    e.add([&](bool v) { calls += v ? "b1" : "b0"; });
    e.raise(true);
    e.remove(a);
    e.raise(false);
    // The first raise calls both in the order they were added, giving "a1b1"; after the removal
    // the second raise reaches b alone and adds "b0".
    EXPECT_EQ(calls, "a1b1b0");
    EXPECT_EQ(e.subscribers(), 1);
}

TEST(LightViews, AViewListedTwiceGetsEverySwitchTwiceWithTheSameResult) {
    LightWorld w;
    Durations d;
    json f = d.fields();
    // The same view twice in one list, so the controller switches it twice in each step.
    f["firstWayCarLights"] = {"C1", "C1"};
    f["allPeopleLights"] = {"P1", "P1"};
    w.load({controller("OneWaySemaphoreSystem", f), car_view("C1"), people_view("P1")});
    int greens = 0;
    // A single subscription, so the counter shows how often the lamp itself was switched.
    w.get<ViewCarSemaphore>("C1")->OnCarGreenChanged.add([&](bool) { ++greens; });
    auto* c = w.get<ViewCarSemaphore>("C1");
    // Through the first green and its blinking: the glow toggles twice per toggle, ending the same.
    for (int i = 0; i < frames(d.yellow + d.green) + 1; ++i) w.rt.run_frame(kDt);
    // 32 frames of yellow, 64 of green and one more make 97, which is the first frame of the
    // blinking; the lamp is still lit there.
    EXPECT_EQ(LightWorld::car_state(*c), "G");
    // Green was switched on once in the cycle, and the double listing makes that two events.
    EXPECT_EQ(greens, 2);
    // The default blinking phase lasts 4 * 9 + 1 = 37 frames, so this ends on the first frame of
    // the yellow that follows.
    for (int i = 0; i < 4 * flick_period(d.rate) + 1; ++i) w.rt.run_frame(kDt);
    EXPECT_EQ(LightWorld::car_state(*c), "Y");
    // Two more for the switch to off. The toggles in between add nothing, since they change the
    // glow alone.
    EXPECT_EQ(greens, 4);
}

// --- the crosswalk ------------------------------------------------------------------------

class Crosswalk : public ::testing::Test {
  protected:
    LightWorld w;
    // Looked up once after the scene is loaded; it points into that scene.
    SemaphoreMovementSide* side = nullptr;
    PedestrianWalker* walker = nullptr;

    // Everything that can move is placed at z = 50, well away from the side and the junction area
    // at the origin. Physics therefore reports no contacts of its own, and the tests decide what
    // enters and when.
    void SetUp() override {
        // A round trigger plus whatever components the object needs to be a car, a bicycle or just
        // a tagged thing.
        auto body = [](const std::string& name, const std::string& tag, json extra) {
            json comps =
                json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}}});
            for (auto& e : extra) comps.push_back(e);
            return json{
                {"name", name}, {"tag", tag}, {"position", {0, 0, 50}}, {"components", comps}};
        };
        json walker_obj = {
            {"name", "Walker"},
            {"tag", "People"},
            {"position", {0, 0, 50}},
            // Switched off: the tests below play its part by hand.
            {"components", json::array({{{"type", "Animator"}},
                                        {{"type", "PedestrianWalker"}, {"enabled", false}}})},
            {"children", json::array({body("Body", "People", json::array()),
                                      body("Arm", "People", json::array())})}};
        // The side has no lights at all, so its permissions change just when a test calls its
        // setters.
        w.load({side_obj("Side", json::array(), json::array()), walker_obj,
                body("Statue", "People", json::array()),
                body("Car", "Car", json::array({{{"type", "TrafficCar"}}})),
                body("Bike", "Bcycle", json::array({{{"type", "BicycleRider"}}})),
                controller("OneWaySemaphoreSystem", Durations{}.fields())});
        side = w.get<SemaphoreMovementSide>("Side");
        walker = w.get<PedestrianWalker>("Walker");
    }
    // Dereferences without a check, so the path must name an object that has a collider.
    engine::Collider& collider(const std::string& path) {
        return *w.rt.find(path)->get<engine::Collider>();
    }
    // Raises the contact directly instead of moving objects and stepping physics, so each handler
    // can be tested alone. The side's collider comes first, the visitor second.
    void enter(const std::string& p) {
        w.rt.physics().raise_trigger_enter(collider("Side"), collider(p));
    }
    void stay(const std::string& p) {
        w.rt.physics().raise_trigger_stay(collider("Side"), collider(p));
    }
    void exit(const std::string& p) {
        w.rt.physics().raise_trigger_exit(collider("Side"), collider(p));
    }
    void run(float seconds) {
        for (int i = 0; i < frames(seconds); ++i) w.rt.run_frame(kDt);
    }
};

// The list holds one entry per collider inside, not one per walker, so a walker stays listed until
// its last collider has left.
TEST_F(Crosswalk, ListsWalkersInOrderOfEntryOncePerCollider) {
    enter("Walker/Body");
    enter("Walker/Arm");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 2)
        << "a walker with two colliders in the zone counts twice";
    enter("Statue");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 2) << "\"People\" without a walker changes nothing";
    // The arm leaves first: one entry goes and the one made for the body remains.
    exit("Walker/Arm");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 1);
    exit("Walker/Body");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 0);
    // An exit with nothing listed has to be harmless and leave the count at 0.
    exit("Walker/Body");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 0);
}

// Follows the two flags a walker gets from the side through green, red and leaving. The walker
// component is switched off, so the test sets its states by hand.
TEST_F(Crosswalk, AWalkerOnTheCrosswalkAtRedRunsAndIsReleasedOneSecondAfterLeaving) {
    side->ChangePeopleMoveState(true);
    walker->set_state(sdk::kWalk);
    enter("Walker/Body");
    stay("Walker/Body");
    EXPECT_TRUE(walker->insideJunction);
    EXPECT_FALSE(walker->redLight);
    // The change alone does not reach the walker here; the next stay reads the permission again
    // and passes it on.
    side->ChangePeopleMoveState(false);
    stay("Walker/Body");
    EXPECT_TRUE(walker->redLight);
    // Plays the walker's reaction to the red. The state before it, walking, is what has to come
    // back after the release.
    walker->set_state(sdk::kRun);
    exit("Walker/Body");
    run(0.5f);
    EXPECT_TRUE(walker->insideJunction && walker->redLight) << "flags stay for 1 second";
    // Brings the time since the exit to 0.5 + 0.5 = 1 s, the moment at which the flags are
    // cleared.
    run(0.5f);
    EXPECT_FALSE(walker->insideJunction);
    EXPECT_FALSE(walker->redLight);
    EXPECT_EQ(walker->animState, sdk::kWalk) << "the walk it had before it ran resumes";
    EXPECT_EQ(w.get<engine::Animator>("Walker")->state, sdk::kWalk)
        << "and is what the walker shows";
}

// The delayed release belongs to the exit that started it and is not cancelled by coming back:
// exit at 0 s, entry again at 0.5 s, flags cleared at 1 s although the walker is inside.
TEST_F(Crosswalk, AnEarlierStopInsideStillClearsTheFlagsOfAWalkerThatCameBack) {
    enter("Walker/Body");
    exit("Walker/Body");
    run(0.5f);
    enter("Walker/Body");
    stay("Walker/Body");
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 1) << "listed again at once";
    run(0.5f);
    EXPECT_FALSE(walker->insideJunction) << "cleared 1 second after the first exit";
    // One stay is enough to repair the flag, so a walker that came back goes without it for a
    // single step at most.
    stay("Walker/Body");
    EXPECT_TRUE(walker->insideJunction) << "and set again by the next step inside";
}

// Pins the limit for moving: an empty list is false, 0.09 is still standing, 0.1 already counts.
TEST_F(Crosswalk, MovingWalkersAreTheOnesWithSpeed) {
    EXPECT_FALSE(side->IsPassersbiesMoving());
    enter("Walker/Body");
    walker->currentSpeed = 0.09f;
    EXPECT_FALSE(side->IsPassersbiesMoving());
    walker->currentSpeed = 0.1f;
    EXPECT_TRUE(side->IsPassersbiesMoving());
}

// Vehicles get just the insideJunction flag and are not listed as walkers. The side and the
// junction area each have handlers, so both are tried in turn.
TEST_F(Crosswalk, SidesAndJunctionAreaMarkCarsAndBicyclesInsideTheJunction) {
    auto* car = w.get<TrafficCar>("Car");
    auto* bike = w.get<BicycleRider>("Bike");
    stay("Car");
    stay("Bike");
    EXPECT_TRUE(car->insideJunction);
    EXPECT_TRUE(bike->insideJunction);
    enter("Car");
    // Entering must not put a car in the list, since a listed entry would keep other cars waiting.
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 0);
    exit("Car");
    exit("Bike");
    EXPECT_FALSE(car->insideJunction);
    EXPECT_FALSE(bike->insideJunction);

    // The second half uses the controller's own trigger. Its handlers mark vehicles the same way
    // but leave walkers to the sides.
    auto& area = collider("Junction");
    w.rt.physics().raise_trigger_stay(area, collider("Car"));
    w.rt.physics().raise_trigger_stay(area, collider("Bike"));
    w.rt.physics().raise_trigger_stay(area, collider("Walker/Body"));
    EXPECT_TRUE(car->insideJunction);
    EXPECT_TRUE(bike->insideJunction);
    EXPECT_FALSE(walker->insideJunction) << "the junction area leaves pedestrians alone";
    w.rt.physics().raise_trigger_exit(area, collider("Car"));
    w.rt.physics().raise_trigger_exit(area, collider("Bike"));
    EXPECT_FALSE(car->insideJunction);
    EXPECT_FALSE(bike->insideJunction);
}

// The physics step tells sides and junction areas of no stays: they learn who is inside from
// enter and exit, and whoever entered in an earlier step is marked after every step, as a stay
// of each collider inside would mark it.
struct ZoneCase {
    const char* name;
    const char* zone;  // the object whose trigger it is
    const char* who;   // the object moved in and out (a collider of the walker)
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class ZoneMarks : public Crosswalk, public ::testing::WithParamInterface<ZoneCase> {
  protected:
    static constexpr float kStep = 0.02f;  // one physics step a frame
    // Returns the flag by reference, so that a test can clear it as well as read it. The walker's
    // body has no LaneFollower of its own, and the flag of the walker above it is used instead.
    bool& inside() {
        auto* o = w.rt.find(GetParam().who);
        if (auto* f = o->get<LaneFollower>()) return f->insideJunction;
        return walker->insideJunction;
    }
    // Moves the collider's own object; for the walker that is its body, not the walker itself.
    void move(engine::Vec3 to) { w.rt.find(GetParam().who)->set_position(to); }
    // A frame of exactly one physics step, unlike the 1/32 s frames used elsewhere in these tests.
    void step() { w.rt.run_frame(kStep); }
};

// Checks when a mark appears, that each step renews it, and what ends it: disabling the zone,
// leaving it, or removing the component that is marked.
TEST_P(ZoneMarks, WhoEnteredIsMarkedAfterEveryStepUntilItLeaves) {
    engine::Component* zones[] = {side, w.get<OneWaySemaphoreSystem>("Junction")};
    // The comparison with a std::string compares the text; comparing two char pointers would
    // compare addresses.
    const bool on_side = GetParam().zone == std::string("Side");
    engine::Component* zone = zones[on_side ? 0 : 1];
    // Both triggers cover the origin, so with the other one enabled a mark could come from the
    // wrong zone.
    zones[on_side ? 1 : 0]->set_enabled(false);  // the two overlap: one at a time
    const bool is_walker = GetParam().who == std::string("Walker/Body");
    // One step with everything outside, so that the move that follows is a real entry.
    step();
    move({0, 0, 0});
    step();
    EXPECT_FALSE(inside()) << "nothing on the step it enters";
    step();
    EXPECT_TRUE(inside());
    // Just a side reads the pedestrian light, and it does so anew in each step, so a change of the
    // permission shows one step later.
    if (is_walker) {
        EXPECT_TRUE(walker->redLight) << "pedestrians may not cross yet";
        side->ChangePeopleMoveState(true);
        step();
        EXPECT_FALSE(walker->redLight) << "the light read again every step";
    }

    // Cleared by hand, so that finding it true later proves a fresh mark and not one left over.
    inside() = false;
    // A quarter of a step is too short for physics to run; the three quarters that follow complete
    // one step.
    w.rt.run_frame(kStep / 4);
    EXPECT_FALSE(inside()) << "a frame without a physics step marks nobody";
    w.rt.run_frame(kStep * 3 / 4);
    EXPECT_TRUE(inside()) << "marked again by the next step, not only when it entered";

    // Disabled while the visitor is still inside: the zone must stop marking although no exit has
    // happened.
    zone->set_enabled(false);
    inside() = false;
    step();
    EXPECT_FALSE(inside()) << "a disabled zone marks nobody";
    zone->set_enabled(true);

    move({0, 0, 50});
    step();
    // A walker is left out here because its flags stay for a second after the exit.
    if (!is_walker) {
        EXPECT_FALSE(inside()) << "cleared as it leaves";
    }
    // 60 steps of 0.02 s are 1.2 s, which is longer than the one-second release of a walker, so
    // nothing is pending when the flag is checked again.
    for (int i = 0; i < 60; ++i) step();
    inside() = false;
    step();
    EXPECT_FALSE(inside()) << "not marked after it left";

    move({0, 0, 0});
    step();
    step();
    ASSERT_TRUE(inside());
    // What it was found to be goes while it stands inside: nothing is marked through it.
    auto* o = w.rt.find(GetParam().who);
    if (auto* f = o->get<LaneFollower>())
        f->remove();
    else
        walker->remove();
    // No value is checked here: the zone still has the object inside, and the steps just have to
    // run without reaching the component that was removed.
    for (int i = 0; i < 3; ++i) step();
}

INSTANTIATE_TEST_SUITE_P(
    , ZoneMarks,
    ::testing::Values(ZoneCase{"walker on the crosswalk", "Side", "Walker/Body"},
                      ZoneCase{"car on the crosswalk", "Side", "Car"},
                      ZoneCase{"bicycle on the crosswalk", "Side", "Bike"},
                      ZoneCase{"car in the junction area", "Junction", "Car"},
                      ZoneCase{"bicycle in the junction area", "Junction", "Bike"}));

// --- pedestrians knocked down ----------------------------------------------------------------

class Ragdoll : public ::testing::Test {
  protected:
    LightWorld w;

    // Builds a pedestrian for both uses. The name "." stands for the template: its own reference
    // to itself has to be ".", since the final name is not known, and the object is then called
    // "Pedestrian".
    static json pedestrian(const std::string& name, bool walker, bool destroy) {
        json comps =
            json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                         {{"type", "Rigidbody"}, {"isKinematic", true}, {"mass", 70}},
                         {{"type", "Animator"}}});
        // A walker of the template gets its path from the spawn point that creates it.
        if (walker && name == ".")
            comps.push_back({{"type", "PedestrianWalker"}});
        else if (walker)
            comps.push_back({{"type", "PedestrianWalker"}, {"walkPath", "Path"}, {"pathIndex", 1}});
        else
            comps.push_back({{"type", "StandingPeopleController"}});
        // timeToDestroy 2 and boundsMass 3 are the numbers the tests below count on. The body
        // above is given a mass of 70, so finding 3 shows that it was overwritten.
        comps.push_back({{"type", "NPCStats"},
                         {"destroy", destroy},
                         {"timeToDestroy", 2},
                         {"boundsMass", 3},
                         {"col", {name == "." ? "." : name}}});
        // A bone is a child with a kinematic body of its own, held still until the fall sets it
        // free.
        auto bone = [](const std::string& n) {
            return json{
                {"name", n},
                {"components", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}}})}};
        };
        return {{"name", name == "." ? "Pedestrian" : name},
                {"tag", "People"},
                {"components", comps},
                {"children", json::array({bone("Hips"), bone("Head")})}};
    }

    void SetUp() override {
        // Registered before the scene is loaded, because the spawn points in it refer to this
        // template by name.
        w.rt.assets().add_template("Pedestrian", pedestrian(".", true, true));
        auto spawn = [](const std::string& n) {
            return json{{"name", n},
                        {"position", {5, 0, 5}},
                        {"components", json::array({{{"type", "SpawnPoint"},
                                                     {"pedestrianTemplate", "Pedestrian"},
                                                     {"walkPath", "Path"},
                                                     {"startPoint", 1}}})}};
        };
        // The order of spawnPoints matters: a walker's pathIndex picks from this list, and index
        // 1, used by the walkers here, is Spawn1.
        w.load({{{"name", "Path"},
                 {"components", json::array({{{"type", "WalkPath"},
                                              {"points", {{0, 0, 0}, {0, 0, 10}}},
                                              {"spawnPoints", {"Spawn0", "Spawn1"}}}})}},
                spawn("Spawn0"),
                spawn("Spawn1"),
                pedestrian("Walker", true, true),
                pedestrian("Keeper", true, false),
                pedestrian("Stander", false, true),
                {{"name", "Car"},
                 {"tag", "Car"},
                 {"components", json::array({{{"type", "BoxCollider"}}})}},
                {{"name", "Player"},
                 {"tag", "Player"},
                 {"components", json::array({{{"type", "BoxCollider"}}})}}});
    }
    // Raises the contact by hand with the vehicle's collider first and the pedestrian's second, so
    // no one has to be driven anywhere.
    void hit(const std::string& who, const std::string& by = "Car") {
        w.rt.physics().raise_trigger_enter(*w.rt.find(by)->get<engine::Collider>(),
                                           *w.rt.find(who)->get<engine::Collider>());
    }
    void run(float seconds) {
        for (int i = 0; i < frames(seconds); ++i) w.rt.run_frame(kDt);
    }
};

TEST_F(Ragdoll, EveryBoneWeighsBoundsMassFromTheStart) {
    auto* npc = w.get<NPCStats>("Walker");
    // Three bodies: the pedestrian's own, Hips and Head.
    ASSERT_EQ(npc->ragdollElements.size(), 3u) << "own body first, then the bones";
    EXPECT_EQ(npc->ragdollElements[0].get(), npc->rigbody.get());
    for (const auto& b : npc->ragdollElements) {
        EXPECT_FLOAT_EQ(b->mass(), 3);
        EXPECT_TRUE(b->is_kinematic());
    }
}

// Goes through the whole life of a hit: nothing from the player, the fall, the removal of the
// standing parts, the removal of the object after 2 s, and the replacement one frame later.
TEST_F(Ragdoll, ACarKnocksAWalkerDownOnceAndItIsReplacedAfterTheDelay) {
    hit("Walker", "Player");
    EXPECT_FALSE(w.get<NPCStats>("Walker")->hit) << "the player's car never knocks anyone down";
    hit("Walker");
    auto* npc = w.get<NPCStats>("Walker");
    EXPECT_TRUE(npc->hit);
    // The animator and the walker have to stop, or they would go on posing and moving a body that
    // physics should now move.
    EXPECT_FALSE(npc->anim->enabled());
    EXPECT_FALSE(npc->passersby->enabled());
    for (const auto& b : npc->ragdollElements) EXPECT_FALSE(b->is_kinematic());
    hit("Walker");  // a second car: nothing more
    // The first frame after the hit. The standing collider and body are gone by its end, while the
    // bones keep theirs for the fall.
    w.rt.run_frame(kDt);
    EXPECT_EQ(w.rt.find("Walker")->get<engine::Collider>(), nullptr)
        << "standing colliders removed";
    EXPECT_EQ(w.rt.find("Walker")->get<engine::Rigidbody>(), nullptr)
        << "the standing body removed";
    EXPECT_NE(w.rt.find("Walker/Hips")->get<engine::Rigidbody>(), nullptr);

    auto* spawn = w.get<SpawnPoint>("Spawn1");
    // 2 s less two frames is 62 frames, and with the one already run that makes 63. The walker
    // must still exist then and be gone after the 64th, exactly 2 s after the hit.
    run(2 - kDt * 2);
    EXPECT_NE(w.rt.find("Walker"), nullptr);
    w.rt.run_frame(kDt);
    EXPECT_EQ(w.rt.find("Walker"), nullptr) << "removed " << 2 << " s after the hit";
    EXPECT_EQ(spawn->pending(), 1) << "the spawn point at the walker's path index is asked";
    EXPECT_EQ(w.get<SpawnPoint>("Spawn0")->pending(), 0);
    // The request waits one frame in the spawn point before the new walker is created, which is
    // why pending() was 1 above and is 0 here.
    w.rt.run_frame(kDt);
    EXPECT_EQ(spawn->pending(), 0);
    EXPECT_EQ(spawn->spawned, 1);
    // The replacement carries the template's name, not that of the walker it replaces.
    auto* fresh = w.get<PedestrianWalker>("Pedestrian");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->walkPath.get(), w.get<WalkPath>("Path"));
    // It inherits the index of its spawn point, so if it is knocked down in turn the same point
    // can replace it.
    EXPECT_EQ(fresh->pathIndex, 1);
    EXPECT_EQ(fresh->pointIndex, 1);
    EXPECT_FALSE(w.get<NPCStats>("Pedestrian")->hit);
}

// A standing pedestrian has a different controller and no walk path, so there is no spawn point to
// ask; the fall and the delay are the same.
TEST_F(Ragdoll, AStandingPedestrianFallsTheSameButIsNotReplaced) {
    hit("Stander");
    EXPECT_FALSE(w.get<StandingPeopleController>("Stander")->enabled());
    run(2);
    EXPECT_EQ(w.rt.find("Stander"), nullptr);
    EXPECT_EQ(w.get<SpawnPoint>("Spawn0")->pending() + w.get<SpawnPoint>("Spawn1")->pending(), 0);
}

struct StrayCase {
    const char* name;
    // The path lists two spawn points, so 0 and 1 are valid; the cases try 2, one past the end,
    // and -1.
    int path_index;
    // False clears the walker's path and leaves its index valid, so the path itself has to be
    // checked too.
    bool path_set;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayWalker : public Ragdoll, public ::testing::WithParamInterface<StrayCase> {};

// The walker must still be removed on time. Just the replacement is skipped, with no request at
// either spawn point.
TEST_P(StrayWalker, IsRemovedWithoutAReplacementWhenNoSpawnPointStandsAtItsIndex) {
    auto* walker = w.get<PedestrianWalker>("Walker");
    walker->pathIndex = GetParam().path_index;
    if (!GetParam().path_set) walker->walkPath = {};
    hit("Walker");
    run(2);
    EXPECT_EQ(w.rt.find("Walker"), nullptr);
    EXPECT_EQ(w.get<SpawnPoint>("Spawn0")->pending() + w.get<SpawnPoint>("Spawn1")->pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Indices, StrayWalker,
                         ::testing::Values(StrayCase{"past_the_list", 2, true},
                                           StrayCase{"negative", -1, true},
                                           StrayCase{"no_walk_path", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ragdoll, WithoutDestroyTheFallenBodyStays) {
    hit("Keeper");
    // Five times the delay, which is ample time for a removal to show if the flag were not
    // respected.
    run(10);
    ASSERT_NE(w.rt.find("Keeper"), nullptr);
    EXPECT_TRUE(w.get<NPCStats>("Keeper")->hit);
}

// The switch happens on release, not on press. A first press and release turns both off, and a
// second turns both on again.
TEST(KeyToggles, ReleasingPSwitchesLightAndSoundAndTwiceRestoresThem) {
    LightWorld w;
    w.load({{{"name", "Lamp"},
             {"components", json::array({{{"type", "Light"}}, {{"type", "EnableLights"}}})}},
            {{"name", "Radio"},
             {"components", json::array({{{"type", "AudioSource"}}, {{"type", "EnableSound"}}})}}});
    auto* light = w.get<engine::Light>("Lamp");
    auto* sound = w.get<engine::AudioSource>("Radio");
    w.rt.run_frame(kDt);
    // Press and release in separate frames, so that each is seen as an event of its own. The check
    // in the middle holds because light and sound change together.
    auto tap = [&] {
        w.rt.input().queue_down("P");
        w.rt.run_frame(kDt);
        EXPECT_TRUE(light->enabled() == sound->enabled());
        w.rt.input().queue_up("P");
        w.rt.run_frame(kDt);
    };
    w.rt.input().queue_down("P");
    w.rt.run_frame(kDt);
    EXPECT_TRUE(light->enabled()) << "pressing alone does nothing";
    w.rt.input().queue_up("P");
    w.rt.run_frame(kDt);
    EXPECT_FALSE(light->enabled());
    EXPECT_FALSE(sound->enabled());
    tap();
    EXPECT_TRUE(light->enabled());
    EXPECT_TRUE(sound->enabled());
}

// --- the population obeys the sides ----------------------------------------------------------

class Streets : public ::testing::Test {
  protected:
    // The street scene: a path along x that crosses at the origin, and two lanes along -z with a
    // stop at z = 10. One lane goes straight on, the other turns.
    LightWorld w;
    SemaphoreMovementSide* side = nullptr;

    // Both lanes name the same side at their stop and differ in stopTurning, so the car on Lane
    // depends on the forward permission and the one on TurnLane on the arrow.
    void SetUp() override {
        w.load({side_json(),
                {{"name", "Path"},
                 {"components",
                  json::array({{{"type", "WalkPath"},
                                {"points", {{-12, 0, 0}, {-7, 0, 0}, {7, 0, 0}, {12, 0, 0}}},
                                {"crossings", {1}}}})}},
                {{"name", "Walker"},
                 {"tag", "People"},
                 {"position", {-12, 0, 0}},
                 {"components",
                  json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                               {{"type", "PedestrianWalker"},
                                {"walkPath", "Path"},
                                {"pointIndex", 1},
                                {"moveSpeed", 2},
                                {"runSpeed", 4}}})}},
                {{"name", "Lane"},
                 {"components", json::array({{{"type", "TrafficLane"},
                                              {"points", {{0, 0, 40}, {0, 0, 10}, {0, 0, -40}}},
                                              {"loop", false},
                                              {"stops", {1}},
                                              {"stopSides", {"Side"}},
                                              {"stopTurning", {false}}}})}},
                {{"name", "TurnLane"},
                 {"components", json::array({{{"type", "TrafficLane"},
                                              {"points", {{3, 0, 40}, {3, 0, 10}, {3, 0, -40}}},
                                              {"loop", false},
                                              {"stops", {1}},
                                              {"stopSides", {"Side"}},
                                              {"stopTurning", {true}}}})}},
                car("Car", "Lane", 0),
                car("Turner", "TurnLane", 3)});
        side = w.get<SemaphoreMovementSide>("Side");
    }
    static json side_json() { return side_obj("Side", json::array(), json::array()); }
    // The huge acceleration and braking make speed changes immediate, so positions follow from
    // speed times time: 30 m from the start to the stop line take 3 s at 10 m/s.
    static json car(const std::string& name, const std::string& lane, float x) {
        return {{"name", name},
                {"tag", "Car"},
                {"position", {x, 0, 40}},
                {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1, 4}}},
                                            {{"type", "TrafficCar"},
                                             {"lane", lane},
                                             {"pointIndex", 1},
                                             {"maxSpeed", 10},
                                             {"acceleration", 1e4},
                                             {"braking", 1e4}}})}};
    }
    void run(float seconds) {
        for (int i = 0; i < frames(seconds); ++i) w.rt.run_frame(kDt);
    }
};

// Walks through one crossing: waiting at the curb, starting on green, running when the light turns
// red halfway, and walking again once released.
TEST_F(Streets, AWalkerWaitsAtTheCurbUntilThePedestrianGreenThenRunsOnRed) {
    auto* walker = w.get<PedestrianWalker>("Walker");
    // The curb is 5 units away at a speed of 2, reached after 2.5 s, so the walker has been
    // waiting for half a second.
    run(3);
    EXPECT_TRUE(walker->waitingAtCurb);
    EXPECT_EQ(walker->animState, sdk::kIdle);
    EXPECT_EQ(walker->currentSpeed, 0);
    EXPECT_NEAR(w.rt.find("Walker")->position().x, -7, 1e-4);
    side->ChangePeopleMoveState(true);
    // Another 5 units bring it to about x = -2, inside the side's box, which reaches from -5 to 5.
    run(2.5f);
    EXPECT_EQ(walker->animState, sdk::kWalk);
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 1);
    side->ChangePeopleMoveState(false);
    run(0.25f);
    EXPECT_EQ(walker->animState, sdk::kRun) << "inside the junction on red";
    EXPECT_EQ(walker->currentSpeed, 4);
    // At running speed 4 the walker is past the far end of the box well within these two seconds.
    run(2);
    EXPECT_EQ(side->PassersbiesOnCrosswalk(), 0);
    // The walker keeps running for one second after it has left the box, so the wait has to
    // outlast that before walking can be expected.
    run(1.25f);
    EXPECT_EQ(walker->animState, sdk::kWalk);
    auto& pop = sdk::Population::of(w.rt);
    EXPECT_EQ(pop.crossings, 1);
    EXPECT_TRUE(pop.violations().empty());
}

struct StopCase {
    const char* name;
    // What the side allows, and the two things that stop everyone whatever it allows: a blinking
    // light and a walker on the crosswalk.
    bool forward, arrow, flicker, walker_on_crosswalk;
    // The expected result for the straight lane and for the turning lane.
    bool car_goes, turner_goes;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopLine : public Streets, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopLine, CarsEnterOnlyOnTheirOwnPermission) {
    const auto& c = GetParam();
    side->ChangeForwardMoveState(c.forward);
    side->ChangeArrowMoveState(c.arrow);
    side->flicker = c.flicker;
    // The walker is put on the list by hand while it stands far off at x = -12: for the cars, the
    // list decides and not where the walker is.
    if (c.walker_on_crosswalk) side->passersbies.emplace_back(w.get<PedestrianWalker>("Walker"));
    // A car that may go passes z = 10 after 3 s and is beyond it at 4 s; one that may not go is
    // waiting at the line.
    run(4);
    EXPECT_EQ(w.get<TrafficCar>("Car")->waitingAtStop, !c.car_goes);
    EXPECT_EQ(w.get<TrafficCar>("Turner")->waitingAtStop, !c.turner_goes);
    EXPECT_EQ(w.rt.find("Car")->position().z < 10, c.car_goes);
    EXPECT_EQ(w.rt.find("Turner")->position().z < 10, c.turner_goes);
    EXPECT_TRUE(sdk::Population::of(w.rt).violations().empty());
}

// A field set from outside, as a scenario's set does.
class NoScene : public engine::LoadContext {
  public:
    // A loading context without a scene. It keeps a reference to the assets, so they must outlive
    // it; the boolean fields assigned below need no objects to be looked up.
    explicit NoScene(const engine::Assets& assets) : assets_(assets) {}
    const std::vector<const engine::ComponentType*>* object_types(std::string_view) const override {
        return nullptr;
    }
    // No object can be found by name here, so a field that refers to another object could not be
    // set through this context.
    std::shared_ptr<engine::SceneObject> object(std::string_view) const override { return nullptr; }
    const engine::Assets& assets() const override { return assets_; }

  private:
    const engine::Assets& assets_;
};

// The cars read the permissions the side publishes: set as a scenario sets them, the
// permissions reach the cars just the same.
TEST_P(StopLine, PermissionsSetFromOutsideReachTheCars) {
    const auto& c = GetParam();
    NoScene scene(w.rt.assets());
    // Given first the opposite, so that every permission changes.
    side->ChangeForwardMoveState(!c.forward);
    side->ChangeArrowMoveState(!c.arrow);
    // Assigned through the field's description instead of the setter, the way that could leave the
    // published copy behind.
    side->type().field("forwardMoveState")->assign(*side, c.forward, scene);
    side->type().field("arrowMoveState")->assign(*side, c.arrow, scene);
    side->flicker = c.flicker;
    if (c.walker_on_crosswalk) side->passersbies.emplace_back(w.get<PedestrianWalker>("Walker"));
    run(4);
    EXPECT_EQ(w.rt.find("Car")->position().z < 10, c.car_goes);
    EXPECT_EQ(w.rt.find("Turner")->position().z < 10, c.turner_goes);
}

// The columns are forward, arrow, blinking, walker on the crosswalk, straight car goes, turning
// car goes. The last two rows allow both movements and still expect both cars to wait.
INSTANTIATE_TEST_SUITE_P(
    Permissions, StopLine,
    ::testing::Values(StopCase{"all_red", false, false, false, false, false, false},
                      StopCase{"straight_green", true, false, false, false, true, false},
                      StopCase{"arrow", false, true, false, false, false, true},
                      StopCase{"green_and_arrow", true, true, false, false, true, true},
                      StopCase{"flicker", true, true, true, false, false, false},
                      StopCase{"walker_on_crosswalk", true, true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Streets, ACarBehindKeepsItsDistanceAndBothGoOnGreen) {
    // Turns the second car into a follower: it is moved onto the first car's lane, 20 m behind it.
    w.rt.find("Turner")->set_position({0, 0, 60});
    w.get<TrafficCar>("Turner")->lane = engine::Ref<TrafficLane>(w.get<TrafficLane>("Lane"));
    w.get<TrafficCar>("Turner")->pointIndex = 0;
    // A new first point shifts the others by one, so the stop becomes index 2 and the front car's
    // next point changes from 1 to 2. Without those two changes the cars would aim for the wrong
    // points.
    w.get<TrafficLane>("Lane")->points.insert(w.get<TrafficLane>("Lane")->points.begin(),
                                              engine::Vec3{0, 0, 60});
    w.get<TrafficLane>("Lane")->stops = {2};
    w.get<TrafficCar>("Car")->pointIndex = 2;
    run(8);
    float front = w.rt.find("Car")->position().z, back = w.rt.find("Turner")->position().z;
    EXPECT_NEAR(front, 10, 1e-3);
    // The gap is measured between the two positions, not between the bumpers, and includes the
    // length of the cars.
    EXPECT_GE(back - front, 6.5f);
    EXPECT_LE(back - front, 7.5f);
    side->ChangeForwardMoveState(true);
    run(3);
    EXPECT_LT(w.rt.find("Turner")->position().z, 10);
    // The second car also counts as an entry, so it went through on its own and not just up to the
    // line.
    EXPECT_EQ(sdk::Population::of(w.rt).junction_entries, 2);
}

// Cars with the rates the city gives them: 3 m/s per second up, 6 down.
class Rates : public Streets {
  protected:
    // Takes the street scene and replaces the immediate speed changes with real rates, so that
    // braking distances matter.
    void SetUp() override {
        Streets::SetUp();
        for (const char* name : {"Car", "Turner"}) {
            w.get<TrafficCar>(name)->acceleration = kUp;
            w.get<TrafficCar>(name)->braking = kDown;
        }
    }
    // One frame; every car's speed changed within its rates.
    void step() {
        // Compares each car's speed before and after one frame. The limits are 3/32, about 0.094
        // m/s up, and 6/32, about 0.188 m/s down, with a little room for rounding.
        float before[2] = {car("Car")->currentSpeed, car("Turner")->currentSpeed};
        w.rt.run_frame(kDt);
        float after[2] = {car("Car")->currentSpeed, car("Turner")->currentSpeed};
        for (int i = 0; i < 2; ++i) {
            // A failure leaves just this helper, so callers wrap step() in ASSERT_NO_FATAL_FAILURE
            // to end the test as well.
            ASSERT_LE(after[i] - before[i], kUp * kDt + 1e-4f) << "frame " << w.rt.time().frame;
            ASSERT_GE(after[i] - before[i], -kDown * kDt - 1e-4f) << "frame " << w.rt.time().frame;
        }
    }
    TrafficCar* car(const char* name) { return w.get<TrafficCar>(name); }
    float z(const char* name) { return w.rt.find(name)->position().z; }
    static constexpr float kUp = 3, kDown = 6;
};

TEST_F(Rates, CarsSpeedUpAndBrakeWithinTheirRatesYetStopAtTheLineAndBehindEachOther) {
    // The second car follows the first on the same lane, from further back.
    auto* lane = w.get<TrafficLane>("Lane");
    // The same rearrangement as in the test above: a new first point at z = 60 with every index
    // moved up by one.
    lane->points.insert(lane->points.begin(), engine::Vec3{0, 0, 60});
    lane->stops = {2};
    car("Car")->pointIndex = 2;
    w.rt.find("Turner")->set_position({0, 0, 60});
    car("Turner")->lane = engine::Ref<TrafficLane>(lane);
    car("Turner")->pointIndex = 0;
    float fastest = 0;
    for (int i = 0; i < frames(12); ++i) {
        ASSERT_NO_FATAL_FAILURE(step());
        fastest = std::max(fastest, car("Car")->currentSpeed);
        // Checked in each frame and not just at the end, so a car that overshoots the line and is
        // put back would be caught.
        ASSERT_GE(z("Car"), 10 - 1e-4f) << "past the red stop line";
        ASSERT_GE(z("Turner") - z("Car"), car("Turner")->minGap - 1e-3f) << "too close behind";
    }
    // Reaching 10 m/s at 3 m/s per second takes about 16.7 m and stopping at 6 takes about 8.3 m.
    // Together that fits into the 30 m before the line.
    EXPECT_GT(fastest, 9.9f) << "it had room to reach its top speed";
    EXPECT_NEAR(z("Car"), 10, 1e-3);
    EXPECT_TRUE(car("Car")->waitingAtStop);
    EXPECT_NEAR(z("Turner") - z("Car"), car("Turner")->minGap, 0.05f);
    EXPECT_EQ(car("Turner")->currentSpeed, 0);
    side->ChangeForwardMoveState(true);
    for (int i = 0; i < frames(4); ++i) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_LT(z("Turner"), 10);
    auto& pop = sdk::Population::of(w.rt);
    EXPECT_EQ(pop.junction_entries, 2);
    EXPECT_TRUE(pop.violations().empty());
}

TEST_F(Rates, ACarTooCloseToStopWhenTheLightStartsToBlinkGoesOnThrough) {
    side->ChangeForwardMoveState(true);
    // The second car is taken out so that the count of one entry below can come from the first car
    // alone.
    w.rt.find("Turner")->set_active(false);
    while (z("Car") > 12) ASSERT_NO_FATAL_FAILURE(step());
    // From 8 m/s a stop takes 64 / 12, about 5.3 m, and less than 2 m are left to the line.
    ASSERT_GT(car("Car")->currentSpeed, 8) << "too fast to stop in 2 m at 6 m/s per second";
    // The forward permission stays on. The car enters on it although the light blinks, and this
    // must not be counted as a violation.
    side->flicker = true;
    for (int i = 0; i < frames(1); ++i) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_LT(z("Car"), 10);
    EXPECT_FALSE(car("Car")->waitingAtStop);
    auto& pop = sdk::Population::of(w.rt);
    EXPECT_EQ(pop.junction_entries, 1);
    EXPECT_TRUE(pop.violations().empty());
}

// The light blinks from the start, when the car is 30 m away and needs 8.3 m at most to stop; with
// that much room it has to wait although forward is allowed.
TEST_F(Rates, AFarCarStopsAtABlinkingLight) {
    side->ChangeForwardMoveState(true);
    side->flicker = true;
    for (int i = 0; i < frames(15); ++i) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_NEAR(z("Car"), 10, 1e-3);
    EXPECT_TRUE(car("Car")->waitingAtStop);
}

// Walkers on one path: two going the same way queue at the curb a spacing apart, two going
// opposite ways pass side by side.
class Walkers : public ::testing::Test {
  protected:
    LightWorld w;
    // point is the index of the path point walked to next, and direction is 1 or -1 along the list
    // of points.
    static json walker(const std::string& name, engine::Vec3 at, int point, int direction) {
        return {{"name", name},
                {"tag", "People"},
                {"position", {at.x, at.y, at.z}},
                {"components",
                 json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                              {{"type", "PedestrianWalker"},
                               {"walkPath", "Path"},
                               {"pointIndex", point},
                               {"direction", direction},
                               {"moveSpeed", 1.4}}})}};
    }
    // Adds a side at the origin to every scene, for the paths that have a crossing. The path's
    // object can be loaded inactive.
    void load(json path, json walkers, bool path_active = true) {
        json objects = json::array({side_obj("Side", json::array(), json::array()),
                                    {{"name", "Path"},
                                     {"active", path_active},
                                     {"components", json::array({std::move(path)})}}});
        for (auto& o : walkers) objects.push_back(std::move(o));
        w.load(std::move(objects));
    }
    // Distance on the ground; height is left out so that it cannot hide two walkers standing too
    // close.
    float apart(const char* a, const char* b) {
        engine::Vec3 d = w.rt.find(a)->position() - w.rt.find(b)->position();
        d.y = 0;
        return d.length();
    }
};

TEST_F(Walkers, TwoGoingTheSameWayWaitAtTheCurbOneBehindTheOther) {
    load({{"type", "WalkPath"},
          {"points", {{-20, 0, 0}, {-7, 0, 0}, {7, 0, 0}, {20, 0, 0}}},
          {"crossings", {1}}},
         json::array({walker("First", {-15, 0, 0}, 1, 1), walker("Second", {-19, 0, 0}, 1, 1)}));
    // Starts far above any real distance, so the first frame sets it.
    float closest = 1e9f;
    // The first walker needs about 5.7 s for its 8 m to the curb and the second about 8.6 s for 12
    // m, so both have been standing for a while by the end.
    for (int i = 0; i < frames(12); ++i) {
        w.rt.run_frame(kDt);
        closest = std::min(closest, apart("First", "Second"));
    }
    EXPECT_TRUE(w.get<PedestrianWalker>("First")->waitingAtCurb);
    EXPECT_NEAR(w.rt.find("First")->position().x, -7, 1e-3);
    EXPECT_EQ(w.get<PedestrianWalker>("Second")->currentSpeed, 0);
    EXPECT_EQ(w.get<PedestrianWalker>("Second")->animState, sdk::kIdle);
    EXPECT_GE(closest, PedestrianWalker::kSpacing - 0.05f);
    // Starting off is the second critical moment: the follower must not close up while the first
    // one gets under way.
    w.get<SemaphoreMovementSide>("Side")->ChangePeopleMoveState(true);
    for (int i = 0; i < frames(8); ++i) {
        w.rt.run_frame(kDt);
        closest = std::min(closest, apart("First", "Second"));
    }
    EXPECT_GE(closest, PedestrianWalker::kSpacing - 0.05f);
    EXPECT_EQ(sdk::Population::of(w.rt).crossings, 2);
}

// A walker put elsewhere between two frames is seen where it stands now by the walkers that
// step before it in the next frame.
TEST_F(Walkers, AWalkerMovedBetweenFramesIsSeenWhereItNowStands) {
    load({{"type", "WalkPath"}, {"points", {{-20, 0, 0}, {20, 0, 0}}}},
         json::array({walker("First", {-10, 0, 0}, 1, 1), walker("Second", {-15, 0, 0}, 1, 1)}));
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    engine::SceneObject* first = w.rt.find("First");
    ASSERT_GT(w.get<PedestrianWalker>("First")->currentSpeed, 0);
    // Puts the second walker 0.6 m in front of the first, although it was behind it when the last
    // frame ended. A position remembered from that frame would miss it.
    w.rt.find("Second")->set_position(first->position() + engine::Vec3{0.6f, 0, 0});
    float x = first->position().x;
    w.rt.run_frame(kDt);
    EXPECT_EQ(w.get<PedestrianWalker>("First")->currentSpeed, 0) << "it walked into the other";
    // No movement at all in that frame, not just a slower one.
    EXPECT_EQ(first->position().x, x);
}

// Walkers leaving a path, the first of them included, leave the others queueing as before.
TEST_F(Walkers, TheOthersStillQueueAfterWalkersLeaveThePath) {
    load({{"type", "WalkPath"},
          {"points", {{-20, 0, 0}, {-7, 0, 0}, {7, 0, 0}, {20, 0, 0}}},
          {"crossings", {1}}},
         json::array({walker("Lead", {-12, 0, 0}, 1, 1), walker("Gone", {-13, 0, 0}, 1, 1),
                      walker("First", {-15, 0, 0}, 1, 1), walker("Second", {-19, 0, 0}, 1, 1)}));
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    // The two ways of leaving a path: one walker is switched off but its object stays, the other
    // is destroyed together with its object.
    w.get<PedestrianWalker>("Lead")->set_enabled(false);
    w.rt.destroy(w.rt.find("Gone"));
    float closest = 1e9f;
    for (int i = 0; i < frames(12); ++i) {
        w.rt.run_frame(kDt);
        closest = std::min(closest, apart("First", "Second"));
    }
    // Both must be off the path's list. The disabled one still stands near x = -12, yet the walker
    // behind it gets past that spot to the curb at -7.
    ASSERT_EQ(w.get<WalkPath>("Path")->walkers().size(), 2u);
    EXPECT_NEAR(w.rt.find("First")->position().x, -7, 1e-3);
    EXPECT_EQ(w.get<PedestrianWalker>("Second")->currentSpeed, 0);
    EXPECT_GE(closest, PedestrianWalker::kSpacing - 0.05f);
}

// A path whose points are moved between frames: its walkers walk to where the points are
// now, each to the right of its way.
TEST_F(Walkers, WalkTowardsThePointsWhereTheyAreNow) {
    load({{"type", "WalkPath"}, {"points", {{-20, 0, 0}, {20, 0, 0}}}},
         json::array({walker("First", {-10, 0, 0}, 1, 1)}));
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    auto* path = w.get<WalkPath>("Path");
    auto* first = w.get<PedestrianWalker>("First");
    // The second point moves from straight ahead to the side, so a direction worked out before the
    // change would now be wrong.
    path->points[1] = {-10, 0, 20};
    w.rt.run_frame(kDt);
    // Walking north now: half a unit east of the line from the first point to the second.
    engine::Vec3 along = path->points[1] - path->points[0];
    along = along * (1 / along.length());
    // The vector (z, 0, -x) points to the right of the way. Here the way is (10, 0, 20), or about
    // (0.447, 0, 0.894) as a unit vector, so the target is shifted by about (0.447, 0, -0.224).
    engine::Vec3 target = path->points[1] + engine::Vec3{along.z, 0, -along.x} * 0.5f;
    engine::Vec3 here = w.rt.find("First")->position();
    engine::Vec3 to = target - here;
    to.y = 0;
    // Both are unit vectors, so a dot product of 1 means the same direction.
    EXPECT_NEAR(engine::dot(first->heading(), to * (1 / to.length())), 1, 1e-5);
}

// Walkers whose path goes first, and then themselves, leave nothing behind that reads the
// gone path (the sanitizer build catches a read of freed memory here), and keep the heading
// they had. A path on an object that was never active goes without its end step.
class PathGoesFirst : public Walkers, public ::testing::WithParamInterface<bool> {};

TEST_P(PathGoesFirst, ItsWalkersOutliveIt) {
    load({{"type", "WalkPath"}, {"points", {{-20, 0, 0}, {20, 0, 0}}}},
         json::array({walker("First", {-10, 0, 0}, 1, 1), walker("Second", {-15, 0, 0}, 1, 1)}),
         GetParam());
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    auto* first = w.get<PedestrianWalker>("First");
    ASSERT_GT(first->currentSpeed, 0);
    engine::Vec3 heading = first->heading();
    // Destroyed while two walkers still refer to it. They must stop and keep their heading in the
    // frames that follow.
    w.rt.destroy(w.rt.find("Path"));
    w.rt.run_frame(kDt);  // gone at the end of this frame
    w.rt.run_frame(kDt);
    EXPECT_EQ(first->currentSpeed, 0);
    EXPECT_EQ(first->heading(), heading);
    // Both ways for a walker to go are tried after its path has gone, because leaving would
    // normally touch the path's list.
    first->set_enabled(false);
    w.rt.destroy(w.rt.find("Second"));
    w.rt.run_frame(kDt);
    EXPECT_EQ(w.rt.find("Second"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PathActive, PathGoesFirst, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Active" : "NeverActive"; });

// Paths ask the memory ahead for the path refreshed after them last frame: one that goes
// leaves the others' walkers walking, and nothing reads it (sanitizer build).
TEST_F(Walkers, WalkOnWhenAnotherPathGoes) {
    // Three paths with one walker each, so the scene is put together here instead of by load(),
    // which makes a single path.
    json objects = json::array();
    for (const char* name : {"A", "B", "C"}) {
        std::string path = std::string("Path") + name;
        objects.push_back({{"name", path},
                           {"components", json::array({{{"type", "WalkPath"},
                                                        {"points", {{-20, 0, 0}, {20, 0, 0}}},
                                                        {"loop", true}}})}});
        json walker = Walkers::walker(std::string("Walker") + name, {-10, 0, 0}, 1, 1);
        // Component 1 is the PedestrianWalker, behind the collider; its path name is replaced,
        // since the helper writes "Path".
        walker["components"][1]["walkPath"] = path;
        objects.push_back(walker);
    }
    w.load(objects);
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    // The middle one of the three goes, so there is a path before it and another after it. The
    // three walkers share one spot but different paths, and do not hold each other up.
    w.rt.destroy(w.rt.find("PathB"));
    for (int i = 0; i < 5; ++i) w.rt.run_frame(kDt);
    for (const char* name : {"WalkerA", "WalkerC"})
        EXPECT_GT(w.get<PedestrianWalker>(name)->currentSpeed, 0) << name;
    EXPECT_EQ(w.get<PedestrianWalker>("WalkerB")->currentSpeed, 0);
}

TEST_F(Walkers, TwoGoingOppositeWaysPassSideBySide) {
    // The second walker starts at the far end, heads for point 0 and has direction -1, so the two
    // meet halfway.
    load({{"type", "WalkPath"}, {"points", {{-20, 0, 0}, {20, 0, 0}}}},
         json::array({walker("East", {-20, 0, 0}, 1, 1), walker("West", {20, 0, 0}, 0, -1)}));
    float closest = 1e9f;
    for (int i = 0; i < frames(20); ++i) {
        w.rt.run_frame(kDt);
        closest = std::min(closest, apart("East", "West"));
    }
    // Each walker keeps kKeepRight to its own right, and going opposite ways these are opposite
    // sides of the line, so they pass at twice that distance.
    EXPECT_GE(closest, 2 * PedestrianWalker::kKeepRight - 0.05f);
    EXPECT_GT(w.rt.find("East")->position().x, 5) << "they passed each other";
    EXPECT_LT(w.rt.find("West")->position().x, -5);
}

// Two lanes along one line in opposite directions, each turning off before it meets the
// other: their cars meet nose to nose short of the turns and must not hold each other there.
TEST(OncomingTraffic, CarsComingTheOtherWayAreNoVehicleAhead) {
    LightWorld w;
    // The two lanes share the line z = 0 from opposite ends and turn off at x = -2.5 and x = 2.5.
    // At the corners the cars are just 5 m apart, closer than a car keeps behind another one.
    auto lane = [](const char* name, json points) {
        return json{
            {"name", name},
            {"components",
             json::array(
                 {{{"type", "TrafficLane"}, {"points", std::move(points)}, {"loop", false}}})}};
    };
    auto car = [](const char* name, const char* lane, float x) {
        return json{
            {"name", name},
            {"tag", "Car"},
            {"position", {x, 0, 0}},
            {"components",
             json::array(
                 {{{"type", "BoxCollider"}, {"size", {2, 1, 4}}},
                  {{"type", "TrafficCar"}, {"lane", lane}, {"pointIndex", 1}, {"maxSpeed", 8}}})}};
    };
    w.load(json::array({lane("East", {{-40, 0, 0}, {-2.5, 0, 0}, {-2.5, 0, -40}}),
                        lane("West", {{40, 0, 0}, {2.5, 0, 0}, {2.5, 0, -40}}),
                        car("A", "East", -20), car("B", "West", 20)}));
    // Each lane ends 40 m down its turn, where its car starts again from the lane's start.
    float a_deepest = 0, b_deepest = 0;
    // The lowest z is kept over the whole run, since a car that has finished its lane is back at
    // the start and its final position would not show that it turned off.
    for (int i = 0; i < frames(10); ++i) {
        w.rt.run_frame(kDt);
        a_deepest = std::min(a_deepest, w.rt.find("A")->position().z);
        b_deepest = std::min(b_deepest, w.rt.find("B")->position().z);
    }
    EXPECT_LT(a_deepest, -10) << "A turned off past B";
    EXPECT_LT(b_deepest, -10) << "B turned off past A";
}

}  // namespace

// --- the city ------------------------------------------------------------------------------

namespace {

// Each light view's last announced state, kept by the test itself.
struct Announced {
    // Looking up a view that has announced nothing yet gives false, so a light counts as not green
    // until it has said otherwise.
    std::map<const ViewCarSemaphore*, bool> green, arrow;
    std::map<const ViewPeopleSemaphore*, bool> people;
};

// Twenty minutes of the city: traffic obeys the lights, walkers never cross beside a moving
// car, and no car gets stuck for good (every one enters junctions in every five minutes).
TEST(City, NoTwoMoversStartOnTopOfEachOther) {
    Runtime rt;
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    std::string errors;
    ASSERT_TRUE(rt.load_scene_now("sehir", errors)) << errors;
    struct Mover {
        engine::SceneObject* object;
        float room;  // how close another may start: a vehicle's gap, a walker's spacing
    };
    // Vehicles and walkers go into one list, so that a walker standing in a vehicle's way is found
    // as well.
    std::vector<Mover> movers;
    for (auto* v : rt.find_components<LaneFollower>()) movers.push_back({&v->object(), v->minGap});
    for (auto* p : rt.find_components<PedestrianWalker>())
        movers.push_back({&p->object(), PedestrianWalker::kSpacing});
    // Makes sure the scene really has a population; with an empty list the pairs below would pass
    // without a check.
    ASSERT_GT(movers.size(), 20u);
    // Each pair is compared once, with j starting behind i.
    for (std::size_t i = 0; i < movers.size(); ++i) {
        for (std::size_t j = i + 1; j < movers.size(); ++j) {
            engine::Vec3 d = movers[i].object->position() - movers[j].object->position();
            d.y = 0;
            // The smaller of the two distances is required, so a walker beside a vehicle is not
            // held to the distance that vehicles keep between each other.
            EXPECT_GE(d.length(), std::min(movers[i].room, movers[j].room))
                << movers[i].object->path() << " starts on " << movers[j].object->path();
        }
    }
}

TEST(City, TwentyMinutesOfTrafficWithoutARedLightRunAConflictingGreenOrAGridlock) {
    Runtime rt;
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    std::string errors;
    ASSERT_TRUE(rt.load_scene_now("sehir", errors)) << errors;

    // The callbacks below hold a reference to this, so it has to live until the last frame has
    // run. They are added before the first frame, so no switch of the cycle is missed.
    Announced said;
    for (auto* v : rt.find_components<ViewCarSemaphore>()) {
        v->OnCarGreenChanged.add([&said, v](bool on) { said.green[v] = on; });
        v->OnArrowChanged.add([&said, v](bool on) { said.arrow[v] = on; });
    }
    for (auto* v : rt.find_components<ViewPeopleSemaphore>())
        v->OnPeopleGreenChanged.add([&said, v](bool on) { said.people[v] = on; });

    auto& population = sdk::Population::of(rt);
    // Collected in the callbacks and reported after the run, so that a single breach does not hide
    // the ones that follow.
    std::vector<std::string> breaches;
    constexpr int kWindows = 4;
    constexpr double kWindowSeconds = 300;
    // Counts per vehicle and five-minute window. A vehicle seen for the first time gets an array
    // of zeros.
    std::map<std::string, std::array<int, kWindows>> entries;
    population.on_junction_entry = [&](engine::SceneObject& car, const sdk::CrossingSide& s,
                                       bool turning) {
        // At 650 s the window is 2. The upper limit keeps a time at or just past 1200 s in the
        // last window instead of indexing beyond the array.
        int window = std::min(kWindows - 1, static_cast<int>(rt.time().time / kWindowSeconds));
        ++entries[car.path()][window];
        // The light lists belong to this type of side. The cast to a reference throws if a stop
        // ever names another kind.
        auto& side = dynamic_cast<const SemaphoreMovementSide&>(s);
        // A car too close to stop at its braking rate when the light began to blink goes on
        // while its movement is still allowed, whichever way the blinking lamp shows.
        bool lit = side.flicker && (turning ? side.ArrowMoveState() : side.ForwardMoveState());
        // One announced green among the side's car lights is enough; a turning car is measured by
        // the arrows instead.
        for (const auto& l : side.carSemaphores)
            lit = lit || (turning ? said.arrow[l.get()] : said.green[l.get()]);
        if (!lit)
            breaches.push_back(car.path() + " entered at " + std::to_string(rt.time().time) + " s");
    };
    population.on_crossing_start = [&](engine::SceneObject& walker, const sdk::CrossingSide* s) {
        // The cast to a pointer gives null for a missing side. The crossing then has no green to
        // show and is reported as a breach.
        auto* side = dynamic_cast<const SemaphoreMovementSide*>(s);
        bool green = false;
        if (side)
            for (const auto& l : side->peopleSemaphores) green = green || said.people[l.get()];
        if (!green)
            breaches.push_back(walker.path() + " crossed at " + std::to_string(rt.time().time) +
                               " s");
    };

    // Every junction: a pedestrian light out of red never meets a car light out of red, except
    // the second crossing of the T-junction, which crosses the side way during the through
    // way's straight green.
    struct Junction {
        std::vector<ViewCarSemaphore*> cars;
        std::vector<ViewPeopleSemaphore*> people;
        ViewPeopleSemaphore* beside_straight_green = nullptr;
    };
    std::vector<Junction> junctions;
    // The T-junction has to stay last, because its special crossing is set through back() below.
    for (const char* name :
         {"OneWayJunction", "StandardJunction", "TogetherArrowJunction", "TJunction"}) {
        Junction j;
        rt.find(name)->get_all_in_children(j.cars);
        rt.find(name)->get_all_in_children(j.people);
        // Without this check a junction with no car lights would pass every frame untested.
        ASSERT_FALSE(j.cars.empty()) << name;
        junctions.push_back(j);
    }
    junctions.back().beside_straight_green = rt.find("TJunction/PedS")->get<ViewPeopleSemaphore>();

    // 50 frames a second, unlike the 32 used in the tests above.
    const float dt = 0.02f;
    const auto paths = rt.find_components<WalkPath>();
    float walkers_closest = 1e9f;
    // 4 windows of 300 s at 50 frames each make 60000 frames, or 20 minutes.
    for (int f = 0; f < kWindows * 300 * 50; ++f) {
        rt.run_frame(dt);
        for (auto* path : paths) {
            const auto& on = path->walkers();
            // Every pair of walkers on the same path, each pair once; walkers on different paths
            // are not compared.
            for (std::size_t a = 0; a < on.size(); ++a)
                for (std::size_t b = a + 1; b < on.size(); ++b) {
                    engine::Vec3 d = on[a]->object().position() - on[b]->object().position();
                    d.y = 0;
                    walkers_closest = std::min(walkers_closest, d.length());
                }
        }
        for (const auto& j : junctions) {
            for (auto* p : j.people) {
                // A crossing on plain red cannot conflict with anything, so the car lights are
                // looked at just for the others.
                if (!people_move(*p)) continue;
                for (auto* c : j.cars) {
                    bool straight_only =
                        lit(c->greenMat) && !lit(c->arrowMat) && !lit(c->yellowMat);
                    // The dark half of the green's blinking: no lamp that would mean another phase
                    // is lit, and red is off as well.
                    bool blinking_straight =
                        !lit(c->redMat) && !lit(c->yellowMat) && !lit(c->arrowMat);
                    // The exception holds for one crossing and for the straight green alone;
                    // beside yellow or an arrow even this crossing has to be red.
                    if (p == j.beside_straight_green && (straight_only || blinking_straight))
                        continue;
                    ASSERT_FALSE(car_moves(*c))
                        << c->object().path() << " moves beside " << p->object().path() << " at "
                        << rt.time().time << " s";
                }
            }
        }
    }
    // What the population itself noticed is reported separately from the test's own records, so
    // the two check each other.
    for (const auto& v : population.violations())
        ADD_FAILURE() << v.who << " " << v.what << " at " << v.time;
    for (const auto& b : breaches) ADD_FAILURE() << b;
    // The walkers' colliders (0.4 m round) never overlap.
    EXPECT_GE(walkers_closest, 0.8f) << "walkers on one path walked into each other";
    // The rules were put to the test: cars waited and went, walkers waited and crossed.
    EXPECT_GT(population.junction_entries, 50);
    // Two entries in each window of five minutes for every vehicle. One that never entered a
    // junction has zeros in its entry and fails in all four windows.
    for (auto* v : rt.find_components<LaneFollower>())
        for (int w = 0; w < kWindows; ++w)
            EXPECT_GE(entries[v->object().path()][w], 2)
                << v->object().path() << " got stuck in minutes " << w * 5 << " to " << w * 5 + 5;
    // Lower limits that show the run had real traffic in it; the checks above would also pass in a
    // city where nothing moves.
    EXPECT_GT(population.stops, 20);
    EXPECT_GT(population.crossings, 40);
    EXPECT_GT(population.curb_waits, 20);
    int fallen = 0;
    // Adds the boolean as 0 or 1, which gives the number of pedestrians that were knocked down.
    for (auto* npc : rt.find_components<NPCStats>()) fallen += npc->hit;
    EXPECT_EQ(fallen, 0) << "no traffic car should reach a walker who keeps to the lights";
}

}  // namespace
