/*
 * Builds small scenes of boxes and circles, runs them in frames of 0.02 s and compares the trigger
 * and collision callbacks that come out with expected traces. PhysicsProbe records the callbacks
 * of its object and folds them into one string, in which an overlap reads as one enter, one stay
 * for each further step and one exit. Most tests loop over a table of cases, either in the shared
 * Runtime, clearing up after each case, or in a new Runtime for each. Some also look through the
 * fixture and body handles at Box2D itself.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"

using engine::BoxCollider;
using engine::CircleCollider;
using engine::Collider;
using engine::Contact;
using engine::Quat;
using engine::Rigidbody;
using engine::Runtime;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Writes down every physics callback its object receives.
class PhysicsProbe : public engine::Component {
  public:
    // Both strings are copies made during the callback, so a call can still be read after the
    // other object is gone.
    struct Call {
        std::string kind;
        std::string other;  // the other side's tag
    };
    std::vector<Call> calls;
    // Lets a test act from inside a callback, as game components do.
    std::function<void(const std::string& kind, const Contact&)> react;

    // The four handlers end in the same list, so the order between different kinds of callback is
    // kept as well.
    void on_trigger_enter(const Contact& c) override { record("enter", c); }
    void on_trigger_stay(const Contact& c) override { record("stay", c); }
    void on_trigger_exit(const Contact& c) override { record("exit", c); }
    void on_collision(const Contact& c) override { record("collision", c); }

    int count(const std::string& kind) const {
        int n = 0;
        for (const auto& c : calls) n += c.kind == kind;
        return n;
    }
    // The calls with runs of stays folded: "enter stay*14 exit".
    std::string trace() const {
        // Runs of equal kinds are taken from left to right. Enter, stay, stay, exit gives "enter
        // stay*2 exit", and an object that was never called gives an empty string.
        std::string out;
        for (std::size_t i = 0; i < calls.size();) {
            std::size_t j = i;
            while (j < calls.size() && calls[j].kind == calls[i].kind) ++j;
            if (!out.empty()) out += ' ';
            out += calls[i].kind;
            // Only stays are counted; a single one still reads "stay*1". Repeats of the other
            // kinds are written out, so a doubled entry shows as "enter enter" and cannot pass for
            // one.
            if (calls[i].kind == "stay")
                out += "*" + std::to_string(j - i);
            else
                for (std::size_t k = i + 1; k < j; ++k) out += ' ' + calls[i].kind;
            i = j;
        }
        return out;
    }

  private:
    void record(const std::string& kind, const Contact& c) {
        // The call is stored before react runs, so it is in the trace even when react tears down
        // one of the two objects.
        calls.push_back({kind, c.other_tag()});
        if (react) react(kind, c);
    }
};

}  // namespace

CURBSIDE_COMPONENT(PhysicsProbe)

namespace {

// None adds no Rigidbody at all, which makes the collider scenery. That differs from Kinematic,
// where a body exists but is placed by code.
enum class Body { None, Kinematic, Dynamic };

// A box collider (and a body) on a new object with a probe, tagged with its name.
SceneObject& make_box(Runtime& rt, const std::string& name, Vec3 at, Vec3 size, bool trigger,
                      Body body = Body::None, Vec3 velocity = {}) {
    SceneObject& o = rt.create_object(name);
    // The tag is what the probe on the other side writes down, so tests can compare it with the
    // name given here.
    o.set_tag(name);
    o.set_local_position(at);
    auto& box = o.add<BoxCollider>();
    box.set_size(size);
    box.set_trigger(trigger);
    if (body != Body::None) {
        auto& rb = o.add<Rigidbody>();
        rb.set_kinematic(body == Body::Kinematic);
        rb.set_velocity(velocity);
    }
    o.add<PhysicsProbe>();
    return o;
}

// The tests count on one physics step per frame while the time scale is 1: a speed of 10 moves a
// body 0.2 per frame.
void run_frames(Runtime& rt, int n) {
    for (int i = 0; i < n; ++i) rt.run_frame(0.02f);
}

// The Runtime is shared by all cases of one test. A test that loops over cases here has to destroy
// its objects and run a frame, or the next case would meet them.
class PhysicsTest : public ::testing::Test {
  protected:
    Runtime rt;

    SceneObject& make(const std::string& name, Vec3 at, Vec3 size, bool trigger,
                      Body body = Body::None, Vec3 velocity = {}) {
        return make_box(rt, name, at, size, trigger, body, velocity);
    }
    // The object must carry a probe, since the result of get is dereferenced unchecked.
    static PhysicsProbe& probe(SceneObject& o) { return *o.get<PhysicsProbe>(); }
    void frames(int n) { run_frames(rt, n); }
};

TEST_F(PhysicsTest, DynamicBodyCrossingZoneEntersOnceStaysEachStepExitsOnce) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& car = make("Player", {-3, 0, 0}, {1, 1, 1}, false, Body::Dynamic, {10, 0, 0});

    frames(40);  // 0.2 per step: overlapping from x = -1.4 to x = 1.4, fifteen steps

    // Half widths of 1 and 0.5 make the boxes touch up to 1.5 apart. Step 8 brings the car to x =
    // -1.4 and gives the entry, steps 9 to 22 give the 14 stays, and step 23 at x = 1.6 gives the
    // exit.
    EXPECT_EQ(probe(zone).trace(), "enter stay*14 exit");
    EXPECT_EQ(probe(car).trace(), "enter stay*14 exit");
    EXPECT_EQ(probe(zone).calls.at(0).other, "Player");
    EXPECT_EQ(probe(car).calls.at(0).other, "Zone");
    EXPECT_NEAR(car.position().x, 5, 1e-3);  // the trigger did not stop it
    EXPECT_NEAR(car.get<Rigidbody>()->velocity().x, 10, 1e-3);
}

TEST_F(PhysicsTest, OverlapEndsWhenEitherSideGoesAway) {
    struct Case {
        const char* name;
        std::function<void(Runtime&, SceneObject& zone, SceneObject& car)> end;
        const char* zone_trace;  // a deactivated zone runs none of its components
        const char* car_trace;
    };
    // Destroys and removals wait for the end of the frame, after one more step.
    const std::vector<Case> cases = {
        {"zone deactivated", [](Runtime&, SceneObject& z, SceneObject&) { z.set_active(false); },
         "enter stay*1", "enter stay*1 exit"},
        {"zone collider disabled",
         [](Runtime&, SceneObject& z, SceneObject&) { z.get<BoxCollider>()->set_enabled(false); },
         "enter stay*1 exit", "enter stay*1 exit"},
        {"zone destroyed", [](Runtime& r, SceneObject& z, SceneObject&) { r.destroy(&z); },
         "enter stay*2 exit", "enter stay*2 exit"},
        {"car collider removed",
         [](Runtime&, SceneObject&, SceneObject& c) { c.get<BoxCollider>()->remove(); },
         "enter stay*2 exit", "enter stay*2 exit"},
        {"car deactivated", [](Runtime&, SceneObject&, SceneObject& c) { c.set_active(false); },
         "enter stay*1 exit", "enter stay*1"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
        SceneObject& car = make("Player", {0, 0, 0}, {1, 1, 1}, false, Body::Dynamic);
        // Some cases destroy one of the two. These shared pointers keep the object and its probe
        // readable until the traces have been compared.
        auto keep_zone = zone.shared_from_this();
        auto keep_car = car.shared_from_this();
        // Two steps give the enter and the first stay that start every expected trace; whatever
        // follows is the work of end.
        frames(2);
        tc.end(rt, zone, car);
        frames(3);

        EXPECT_EQ(probe(zone).trace(), tc.zone_trace);
        EXPECT_EQ(probe(car).trace(), tc.car_trace);
        ASSERT_FALSE(probe(zone).calls.empty());
        // The exit still carries the tag of a car that has just been deactivated or has lost its
        // collider.
        EXPECT_EQ(probe(zone).calls.back().other, "Player");
        // Clears the pair away for the next case; the extra frame is needed because a destroy is
        // carried out at the end of one.
        rt.destroy(&car);
        rt.destroy(&zone);
        frames(1);
    }
}

// The trace is read from the car because the zone, while inactive, would miss its own exit. Two
// separate entries show that an overlap does not survive the zone being switched off for a step.
TEST_F(PhysicsTest, ZoneActiveAgainIsEnteredAgain) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& car = make("Player", {0, 0, 0}, {1, 1, 1}, false, Body::Kinematic);
    frames(1);
    zone.set_active(false);
    frames(1);
    zone.set_active(true);
    frames(1);
    EXPECT_EQ(probe(car).trace(), "enter exit enter");
}

TEST_F(PhysicsTest, SolidBodiesCollidingTellBothSides) {
    struct Case {
        const char* name;
        Body other_body;
        Vec3 other_at, other_velocity;
    };
    // All three leave time to meet within 30 steps. The car closes 0.1 per step and has a gap of 2
    // to the wall, so about 20 steps; head on, a gap of 3 closes at 0.2 per step, so about 15.
    const Case cases[] = {
        {"against a wall", Body::None, {1, 0, 0}, {}},
        {"against a parked kinematic body", Body::Kinematic, {1, 0, 0}, {}},
        {"head on", Body::Dynamic, {2, 0, 0}, {-5, 0, 0}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& car = make("Player", {-2, 0, 0}, {1, 1, 1}, false, Body::Dynamic, {5, 0, 0});
        SceneObject& other =
            make("Wall", tc.other_at, {1, 1, 1}, false, tc.other_body, tc.other_velocity);
        frames(30);

        // Solids get one collision for the whole contact: no repeat while they stay pressed
        // together, and no enter, stay or exit.
        EXPECT_EQ(probe(car).trace(), "collision");
        EXPECT_EQ(probe(other).trace(), "collision");
        ASSERT_EQ(probe(car).calls.size(), 1u);
        EXPECT_EQ(probe(car).calls.at(0).other, "Wall");
        EXPECT_EQ(probe(other).calls.at(0).other, "Player");
        // Two boxes of width 1 rest with their centres 1 apart; the 0.9 leaves a little room for
        // the solver.
        EXPECT_LT(car.position().x, other.position().x - 0.9f);  // stopped, not passed through
        rt.destroy(&car);
        rt.destroy(&other);
        frames(1);
    }
}

// The boxes overlap by half from the start, yet nothing is reported. Box2D makes a contact only
// when at least one of the two bodies is dynamic, and here one is scenery and the other kinematic.
TEST_F(PhysicsTest, StaticBodiesDoNotCollide) {
    SceneObject& a = make("A", {0, 0, 0}, {1, 1, 1}, false);
    SceneObject& b = make("B", {0.5f, 0, 0}, {1, 1, 1}, false, Body::Kinematic);
    frames(3);
    EXPECT_EQ(probe(a).trace(), "");
    EXPECT_EQ(probe(b).trace(), "");
}

// Scenario moves and game code place objects by hand: every kind of body must follow.
TEST_F(PhysicsTest, ObjectMovedByCodeIsFoundInRotatedZone) {
    const Body kinds[] = {Body::None, Body::Kinematic, Body::Dynamic};
    int n = 0;
    for (Body kind : kinds) {
        SCOPED_TRACE(n);
        // A long zone turned a quarter to the right, its centre pushed along its own x axis,
        // which now points to world -z.
        SceneObject& zone = make("Zone" + std::to_string(n++), {0, 0, 0}, {1, 1, 4}, true);
        // The quarter turn takes local +x to world -z, so the centre offset of 2 lands at z = -2,
        // and the long side of 4 lies along x instead of z.
        zone.set_local_rotation(Quat::from_euler({0, 90, 0}));
        zone.get<BoxCollider>()->set_center({2, 0, 0});
        SceneObject& mover = make("Mover", {10, 0, 10}, {0.2f, 0.2f, 0.2f}, false, kind);
        // The mover first stands far away for a step, so what follows is a change to an object the
        // physics already knows.
        frames(1);
        mover.set_position({0, 0, 2});  // where a turn the wrong way round would put it
        frames(1);
        EXPECT_EQ(probe(mover).trace(), "");
        // The x of 1.5 checks the turned extents as well as the centre: without the turn the box
        // would reach only 0.5 along x and the mover would miss it.
        mover.set_position({1.5f, 0, -2});  // inside: the zone spans x -2..2 and z -2.5..-1.5
        EXPECT_TRUE(zone.get<BoxCollider>()->contains(mover.position()));
        frames(2);
        mover.set_position({10, 0, 10});
        frames(1);
        EXPECT_EQ(probe(mover).trace(), "enter stay*1 exit");
        EXPECT_EQ(probe(zone).trace(), "enter stay*1 exit");
        rt.destroy(&zone);
        rt.destroy(&mover);
        frames(1);
    }
}

// Collisions live in the x-z plane, so height plays no part: the objects stand at y = 1, and the
// first case is inside with a point at y = 5. Scale applies to the centre offset as well as to the
// size.
TEST_F(PhysicsTest, ContainsFollowsYawScaleAndCentre) {
    struct Case {
        const char* name;
        bool circle;
        Vec3 size;  // circle: radius in x
        Vec3 center, scale;
        float yaw;
        Vec3 point;
        bool inside;
    };
    // For the scaled centre, an offset of 1 times 2 puts the middle at x = 2 with a half width of
    // 1, so 2.9 is inside. A circle takes the larger of the x and z scales: radius 1 under {1, 1,
    // 2} becomes 2 and holds 1.9. The point 0.7, 0.7 is 0.99 from the centre and inside; 0.75,
    // 0.75 is 1.06 away and outside.
    const Case cases[] = {
        {"box corner", false, {2, 1, 1}, {}, {1, 1, 1}, 0, {0.99f, 5, 0.49f}, true},
        {"box beyond z", false, {2, 1, 1}, {}, {1, 1, 1}, 0, {0, 0, 0.6f}, false},
        {"box turned", false, {2, 1, 1}, {}, {1, 1, 1}, 90, {0, 0, 0.9f}, true},
        {"box turned, old x", false, {2, 1, 1}, {}, {1, 1, 1}, 90, {0.9f, 0, 0}, false},
        {"box centre turned", false, {1, 1, 1}, {2, 0, 0}, {1, 1, 1}, 90, {0, 0, -2}, true},
        {"box centre turned, mirrored",
         false,
         {1, 1, 1},
         {2, 0, 0},
         {1, 1, 1},
         90,
         {0, 0, 2},
         false},
        {"box scaled", false, {1, 1, 1}, {}, {3, 1, 1}, 0, {1.4f, 0, 0}, true},
        {"box scaled centre", false, {1, 1, 1}, {1, 0, 0}, {2, 1, 1}, 0, {2.9f, 0, 0}, true},
        {"circle inside", true, {1, 0, 0}, {}, {1, 1, 1}, 0, {0.7f, 0, 0.7f}, true},
        {"circle outside", true, {1, 0, 0}, {}, {1, 1, 1}, 0, {0.75f, 0, 0.75f}, false},
        {"circle scaled by the larger axis", true, {1, 0, 0}, {}, {1, 1, 2}, 0, {1.9f, 0, 0}, true},
        {"circle offset", true, {0.5f, 0, 0}, {0, 0, 3}, {1, 1, 1}, 0, {0, 0, 3.4f}, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& o = rt.create_object(tc.name);
        o.set_local_position({0, 1, 0});
        o.set_local_scale(tc.scale);
        o.set_local_rotation(Quat::from_euler({0, tc.yaw, 0}));
        Collider* c;
        if (tc.circle) {
            auto& circle = o.add<CircleCollider>();
            circle.set_radius(tc.size.x);
            c = &circle;
        } else {
            auto& box = o.add<BoxCollider>();
            box.set_size(tc.size);
            c = &box;
        }
        c->set_center(tc.center);
        // No frame has run since the object was set up, so contains has to answer from the current
        // transform and not from what the last step saw.
        EXPECT_EQ(c->contains(tc.point), tc.inside);
    }
}

// The ray finds triggers as well as solids, since the roof is one, and skips inactive objects.
// Surfaces count at the height of the object's position, not at the top of the box: from y = 10
// the roof at y = 3 is 7 away, although its box has a height of 1.
TEST_F(PhysicsTest, RaycastDownFindsTopmostColliderUnderPoint) {
    SceneObject& road = make("Road", {0, 0, 0}, {10, 1, 10}, false);
    SceneObject& roof = make("Roof", {2, 3, 0}, {2, 1, 2}, true);
    SceneObject& hidden = make("Hidden", {-2, 4, 0}, {2, 1, 2}, false);
    hidden.set_active(false);
    struct Case {
        const char* name;
        Vec3 origin;
        float max;
        SceneObject* hit;
        float distance;
    };
    // The roof covers x from 1 to 3 and the road x from -5 to 5. A collider above the origin is
    // passed over, one at the origin's own height is hit at distance 0, and with a reach of 5
    // neither the roof at 7 nor the road at 10 is found.
    const Case cases[] = {
        {"roof above road", {2, 10, 0}, 20, &roof, 7},
        {"road only", {0, 10, 0}, 20, &road, 10},
        {"below the roof", {2, 2, 0}, 20, &road, 2},
        {"on the road", {0, 0, 0}, 20, &road, 0},
        {"roof out of reach", {2, 10, 0}, 5, nullptr, 0},
        {"inactive object", {-2, 10, 0}, 20, &road, 10},
        {"off the map", {20, 10, 0}, 20, nullptr, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto hit = rt.physics().raycast_down(tc.origin, tc.max);
        ASSERT_EQ(hit.has_value(), tc.hit != nullptr);
        if (!hit) continue;
        EXPECT_EQ(hit->object, tc.hit);
        EXPECT_EQ(hit->collider, tc.hit->get<Collider>());
        EXPECT_FLOAT_EQ(hit->distance, tc.distance);
        EXPECT_FLOAT_EQ(hit->point.y, tc.hit->position().y);
    }
}

TEST_F(PhysicsTest, TimeScaleZeroRunsNoStep) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {4, 1, 4}, true);
    SceneObject& car = make("Player", {0, 0, 0}, {1, 1, 1}, false, Body::Dynamic, {1, 0, 0});
    frames(1);
    float x = car.position().x;
    rt.set_time_scale(0);
    frames(10);
    // Exact equality is meant: without a step nothing may write the position, not even a rounded
    // copy of it.
    EXPECT_EQ(car.position().x, x);
    EXPECT_EQ(probe(zone).trace(), "enter");
    rt.set_time_scale(1);
    frames(1);
    // The overlap is remembered across the pause, so the first step afterwards brings a stay and
    // not a second entry.
    EXPECT_EQ(probe(zone).trace(), "enter stay*1");
}

TEST_F(PhysicsTest, CallbacksMayTearDownEitherSide) {
    // act runs inside the zone's enter callback, which comes before the car's. A destroy waits for
    // the end of the frame, so the car is still told of the entry and both get an exit. A
    // deactivation works at once: the car has heard nothing yet and therefore gets no exit either,
    // while a zone that switched itself off can no longer receive one.
    struct Case {
        const char* name;
        std::function<void(Runtime&, SceneObject& self, SceneObject& other)> act;
        const char* zone_trace;
        const char* car_trace;
    };
    // An entry cut short ends only for the sides it had reached.
    const std::vector<Case> cases = {
        {"destroy the other", [](Runtime& r, SceneObject&, SceneObject& o) { r.destroy(&o); },
         "enter exit", "enter exit"},
        {"deactivate the other",
         [](Runtime&, SceneObject&, SceneObject& o) { o.set_active(false); }, "enter exit", ""},
        {"deactivate itself", [](Runtime&, SceneObject& s, SceneObject&) { s.set_active(false); },
         "enter", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
        SceneObject& car = make("Player", {0, 0, 0}, {1, 1, 1}, false, Body::Dynamic);
        auto keep_zone = zone.shared_from_this();
        auto keep_car = car.shared_from_this();
        // Acting only on the entry keeps the later exit from tearing something down a second time.
        probe(zone).react = [&](const std::string& kind, const Contact& c) {
            if (kind == "enter") tc.act(rt, zone, *c.other_object);
        };
        frames(3);
        EXPECT_EQ(probe(zone).trace(), tc.zone_trace);
        EXPECT_EQ(probe(car).trace(), tc.car_trace);
        // The lambda refers to zone, which is local to this pass, so it is dropped before the pass
        // ends.
        probe(zone).react = nullptr;
        rt.destroy(&zone);
        rt.destroy(&car);
        frames(1);
    }
}

TEST_F(PhysicsTest, RaisedEntryIsHeldUntilRaisedExit) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& car = make("Player", {10, 0, 0}, {1, 1, 1}, false, Body::Dynamic);
    auto& physics = rt.physics();
    // The entry is delivered at once to both sides, before any frame, although the car is 10 away.
    // That is why the three frames after it give three stays.
    physics.raise_trigger_enter(*car.get<Collider>(), *zone.get<Collider>());
    frames(3);  // no real overlap, yet no exit: the pair holds as raised
    physics.raise_trigger_exit(*car.get<Collider>(), *zone.get<Collider>());
    // The raised exit must also let go of the pair: two more frames add neither a stay nor another
    // exit.
    frames(2);
    EXPECT_EQ(probe(zone).trace(), "enter stay*3 exit");
    EXPECT_EQ(probe(car).trace(), "enter stay*3 exit");
    EXPECT_EQ(probe(zone).calls.at(0).other, "Player");
}

// The boxes really overlap, so the next step finds the pair that was just raised. It must take it
// over and send a stay instead of a second enter. The colliders are passed zone first here and car
// first in the test above: either order is accepted.
TEST_F(PhysicsTest, RaisedEntryOfRealOverlapIsNotRepeated) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& car = make("Player", {0, 0, 0}, {1, 1, 1}, false, Body::Kinematic);
    rt.physics().raise_trigger_enter(*zone.get<Collider>(), *car.get<Collider>());
    frames(2);
    car.set_position({10, 0, 0});  // once seen for real, the pair ends as real pairs do
    frames(2);
    EXPECT_EQ(probe(zone).trace(), "enter stay*2 exit");
}

// Neither box is a trigger and they are 10 apart, yet both callbacks arrive, as raising checks no
// overlap. A raised stay also opens no pair: the frame afterwards adds no further stay and no
// exit.
TEST_F(PhysicsTest, RaisedStayAndCollisionReachBothSides) {
    SceneObject& a = make("A", {0, 0, 0}, {1, 1, 1}, false);
    SceneObject& b = make("B", {10, 0, 0}, {1, 1, 1}, false);
    rt.physics().raise_trigger_stay(*a.get<Collider>(), *b.get<Collider>());
    rt.physics().raise_collision(*a.get<Collider>(), *b.get<Collider>());
    frames(1);
    EXPECT_EQ(probe(a).trace(), "stay*1 collision");
    EXPECT_EQ(probe(b).trace(), "stay*1 collision");
    EXPECT_EQ(probe(a).calls.at(1).other, "B");
    EXPECT_EQ(probe(b).calls.at(1).other, "A");
}

TEST_F(PhysicsTest, ChildColliderRidesParentBodyAndReportsToBoth) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& car = rt.create_object("Car");
    car.set_local_position({-4, 0, 0});
    car.add<PhysicsProbe>();
    SceneObject& shell = rt.create_object("Shell", &car);
    shell.set_tag("Player");
    // An offset of 1 puts the shell at x = -3 while the car is at -4. At 0.2 per step the shell is
    // at -1.4 after 8 steps, within 1.5 of the zone, and at -1 after all 10.
    shell.set_local_position({1, 0, 0});
    shell.add<BoxCollider>();
    shell.add<PhysicsProbe>();
    // The body comes after its collider: the collider must move over to it.
    auto& rb = car.add<Rigidbody>();
    rb.set_velocity({10, 0, 0});
    frames(10);  // the shell reaches the zone at car x = -2.5

    // The nearest Rigidbody above the collider carries it; the shell itself has none.
    EXPECT_EQ(shell.get<Collider>()->attached_body(), &rb);
    // The zone is told the tag of the object with the collider, not of the one with the body: only
    // the shell is tagged Player.
    EXPECT_EQ(probe(zone).calls.at(0).other, "Player");
    // One overlap calls the handlers on the collider's object and on the body's object, once each.
    EXPECT_EQ(probe(shell).count("enter"), 1);
    EXPECT_EQ(probe(car).count("enter"), 1);
    EXPECT_NEAR(shell.position().x, -1, 1e-3);
}

// Scenery triggers do react to other scenery, as the test of still triggers shows, so it takes a
// rule of its own to keep the parts of one object tree from meeting each other.
TEST_F(PhysicsTest, CollidersOfOnePieceDoNotTriggerEachOther) {
    for (bool with_body : {true, false}) {
        SCOPED_TRACE(with_body ? "one rigid body" : "scenery");
        SceneObject& parent =
            make("Parent", {0, 0, 0}, {2, 1, 2}, false, with_body ? Body::Dynamic : Body::None);
        SceneObject& sensor = rt.create_object("Front", &parent);
        // At z = 1 the sensor covers 0.5 to 1.5 and the parent reaches to 1, so they overlap in
        // both passes.
        sensor.set_local_position({0, 0, 1});
        sensor.add<BoxCollider>().set_trigger(true);
        sensor.add<PhysicsProbe>();
        frames(2);
        EXPECT_EQ(probe(parent).trace(), "");
        EXPECT_EQ(probe(sensor).trace(), "");
        rt.destroy(&parent);
        frames(1);
    }
}

TEST_F(PhysicsTest, BodyMassFollowsField) {
    SceneObject& car = rt.create_object("Car");
    // Two shapes of different area share the body, so the mass has to be spread over both and
    // still add up to the value of the field.
    car.add<BoxCollider>().set_size({2, 1, 3});
    car.add<CircleCollider>().set_center({0, 0, 2});
    auto& rb = car.add<Rigidbody>();
    rb.set_mass(1500);
    frames(1);
    EXPECT_NEAR(static_cast<b2Body*>(rb.body())->GetMass(), 1500, 0.5f);
    // Box2D gives a kinematic body no mass. Back to dynamic, the body must take the mass from the
    // field again, here one that changed in the meantime.
    rb.set_kinematic(true);
    frames(1);
    rb.set_kinematic(false);
    rb.set_mass(2);
    frames(1);
    EXPECT_NEAR(static_cast<b2Body*>(rb.body())->GetMass(), 2, 1e-3);
}

// The body whose fixtures carry the object's collider (a static one for scenery).
b2Body* carrier(SceneObject& o) {
    // The handle comes untyped and is cast back to the Box2D fixture. A null handle gives null, so
    // callers that need the body check for that first.
    auto* f = static_cast<b2Fixture*>(o.get<Collider>()->fixture());
    return f ? f->GetBody() : nullptr;
}
b2Body* body_of(Rigidbody& rb) { return static_cast<b2Body*>(rb.body()); }

TEST_F(PhysicsTest, ColliderMovedToAnotherParentSitsOnThatParentsBody) {
    // attached_body is the engine's own record and the fixture's body is what Box2D holds. The two
    // can drift apart when a collider changes parents, so both are checked.
    struct Case {
        const char* name;
        // Moves the shell from car A; returns the body it must end up on (null: scenery).
        std::function<Rigidbody*(Runtime&, SceneObject& shell, Rigidbody& a, Rigidbody& b)> move;
    };
    const std::vector<Case> cases = {
        {"under another body",
         [](Runtime&, SceneObject& s, Rigidbody&, Rigidbody& b) {
             s.set_parent(&b.object());
             return &b;
         }},
        {"out into the scenery",
         [](Runtime&, SceneObject& s, Rigidbody&, Rigidbody&) -> Rigidbody* {
             s.set_parent(nullptr);
             return nullptr;
         }},
        // A body coming or going elsewhere right after the move must not leave it behind.
        {"under another body, then an unrelated body comes",
         [](Runtime& r, SceneObject& s, Rigidbody&, Rigidbody& b) {
             s.set_parent(&b.object());
             r.create_object("Other").add<Rigidbody>();
             return &b;
         }},
        {"under another body, then its old body goes",
         [](Runtime&, SceneObject& s, Rigidbody& a, Rigidbody& b) {
             s.set_parent(&b.object());
             a.set_enabled(false);
             return &b;
         }},
        {"out into the scenery, then its old body goes",
         [](Runtime&, SceneObject& s, Rigidbody& a, Rigidbody&) -> Rigidbody* {
             s.set_parent(nullptr);
             a.set_enabled(false);
             return nullptr;
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new Runtime for each case, because the cases leave behind disabled bodies and extra
        // objects.
        Runtime r;
        SceneObject& car_a = r.create_object("A");
        auto& a = car_a.add<Rigidbody>();
        SceneObject& car_b = r.create_object("B");
        // The two cars stand 10 apart, so a fixture left at the old place is far outside the
        // tolerance of the last check.
        car_b.set_local_position({10, 0, 0});
        auto& b = car_b.add<Rigidbody>();
        b.set_kinematic(true);
        b.set_velocity({5, 0, 0});
        SceneObject& shell = r.create_object("Shell", &car_a);
        shell.add<BoxCollider>();
        r.run_frame(0.02f);
        // Starting point: the shell has no body of its own and rides on A, its parent.
        ASSERT_EQ(carrier(shell), body_of(a));

        Rigidbody* want = tc.move(r, shell, a, b);
        // Several steps, so that a wrong assignment made later than the first one shows up too.
        for (int i = 0; i < 3; ++i) r.run_frame(0.02f);

        EXPECT_EQ(shell.get<Collider>()->attached_body(), want);
        ASSERT_NE(carrier(shell), nullptr);
        if (want)
            EXPECT_EQ(carrier(shell), body_of(*want));
        else
            EXPECT_EQ(carrier(shell)->GetType(), b2_staticBody);
        // The fixture sits where the shell is, whichever body carries it.
        b2AABB box = static_cast<b2Fixture*>(shell.get<Collider>()->fixture())->GetAABB(0);
        EXPECT_NEAR(box.GetCenter().x, shell.position().x, 1e-3);
    }
}

// The nearest body at or above the collider's object carries it, in whatever order the bodies
// come. With bodies on Top and Mid the leaf belongs to Mid, even when Top's body is enabled last.
TEST_F(PhysicsTest, BodyAddedAboveTakesOverOnlyTheCollidersBelowIt) {
    struct Case {
        const char* name;
        std::vector<const char*> bodies_on;  // in this order, after the first step
        const char* leaf_on;                 // the object whose body carries the leaf
        bool added = false;  // else there from the start, disabled, and enabled then
    };
    const std::vector<Case> cases = {
        {"on the grandparent", {"Top"}, "Top"},
        {"grandparent, then parent", {"Top", "Top/Mid"}, "Top/Mid"},
        {"parent, then grandparent", {"Top/Mid", "Top"}, "Top/Mid"},
        {"on the leaf itself", {"Top", "Top/Mid/Leaf"}, "Top/Mid/Leaf"},
        {"added to the grandparent", {"Top"}, "Top", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Runtime r;
        SceneObject& top = r.create_object("Top");
        SceneObject& mid = r.create_object("Mid", &top);
        SceneObject& leaf = r.create_object("Leaf", &mid);
        leaf.set_local_position({0, 0, 3});
        leaf.add<BoxCollider>();
        // This collider has no connection with the tree above. It must keep the very same b2Body
        // throughout, which shows that a new body does not rebuild colliders that are none of its
        // business.
        SceneObject& beside = r.create_object("Beside");
        beside.add<BoxCollider>();
        if (!tc.added)
            for (const char* path : tc.bodies_on) r.find(path)->add<Rigidbody>().set_enabled(false);
        // The first step runs while the leaf is still scenery, so each body that comes later has
        // to take it over from a static one.
        r.run_frame(0.02f);
        b2Body* beside_body = carrier(beside);

        for (const char* path : tc.bodies_on) {
            if (tc.added)
                r.find(path)->add<Rigidbody>();
            else
                r.find(path)->get<Rigidbody>()->set_enabled(true);
            // Moved over at once, not at the next step.
            EXPECT_EQ(carrier(leaf), body_of(*leaf.get<Collider>()->attached_body()));
        }
        Rigidbody* want = r.find(tc.leaf_on)->get<Rigidbody>();
        EXPECT_EQ(carrier(leaf), body_of(*want));
        // A step afterwards must not undo the move made when the body was enabled or added.
        r.run_frame(0.02f);
        EXPECT_EQ(carrier(leaf), body_of(*want));
        EXPECT_EQ(carrier(beside), beside_body);
        EXPECT_EQ(carrier(beside)->GetType(), b2_staticBody);
    }
}

// Box2D reports nothing between two bodies that are not dynamic, so these overlaps depend on the
// engine's own search. It has to notice a move by code whichever of the two sides makes it.
TEST_F(PhysicsTest, StillTriggerMovedByCodeEntersAndLeaves) {
    struct Case {
        const char* name;
        bool zone_moves;  // else the solid moves into the zone
        Body zone_body, post_body;
    };
    const std::vector<Case> cases = {
        {"scenery zone moves onto scenery", true, Body::None, Body::None},
        {"scenery moves into scenery zone", false, Body::None, Body::None},
        {"kinematic zone moves onto a kinematic body", true, Body::Kinematic, Body::Kinematic},
        {"kinematic body moves into scenery zone", false, Body::None, Body::Kinematic},
        {"scenery zone moves onto a kinematic body", true, Body::None, Body::Kinematic},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true, tc.zone_body);
        SceneObject& post = make("Post", {6, 0, 0}, {1, 1, 1}, false, tc.post_body);
        SceneObject& mover = tc.zone_moves ? zone : post;
        Vec3 home = mover.local_position();
        // Five steps without any change come first, so an object left out of the search while it
        // is at rest has to be taken up again when it moves.
        frames(5);  // both stand still for a while
        mover.set_local_position(tc.zone_moves ? Vec3{6, 0, 0} : Vec3{0, 0, 0});
        frames(3);
        mover.set_local_position(home);
        frames(2);

        // Three steps together give the enter and two stays. The first step after the move home
        // gives the exit, and the second adds nothing.
        EXPECT_EQ(probe(zone).trace(), "enter stay*2 exit");
        EXPECT_EQ(probe(post).trace(), "enter stay*2 exit");
        rt.destroy(&zone);
        rt.destroy(&post);
        frames(1);
    }
}

// A field set from outside, as a scenario's set does.
class NoScene : public engine::LoadContext {
  public:
    // Keeps a reference, so the assets have to outlive the context; assign uses it only while the
    // Runtime is there.
    explicit NoScene(const engine::Assets& assets) : assets_(assets) {}
    // Null here and from object below means that nothing can be looked up in a scene. Values that
    // stand for themselves, such as a size, can be assigned this way; a reference to another
    // object would find none.
    const std::vector<const engine::ComponentType*>* object_types(std::string_view) const override {
        return nullptr;
    }
    std::shared_ptr<SceneObject> object(std::string_view) const override { return nullptr; }
    const engine::Assets& assets() const override { return assets_; }

  private:
    const engine::Assets& assets_;
};

// Goes through the type's field table instead of a setter like set_size. A field written this way
// must reach the next step too. The name has to exist, because the looked-up field is used
// unchecked.
void assign(Runtime& rt, engine::Component& c, const char* field, const engine::json& value) {
    NoScene scene(rt.assets());
    c.type().field(field)->assign(c, value, scene);
}

// A step looks again only at what code changed since the last one: every way a change can
// reach a collider must be seen, however long everything stood still before.
TEST_F(PhysicsTest, ChangeMadeByCodeReachesTheNextStep) {
    using Toggle = std::function<void(bool in)>;
    struct Case {
        const char* name;
        // Builds what is to meet the zone (a 2 x 2 trigger at the origin), out of it; returns
        // what brings it in (true) and takes it out again (false).
        std::function<Toggle(Runtime&, SceneObject& zone)> build;
        // A long rest can be asked for, in case something is treated differently only after
        // standing still for many steps; one case uses 300.
        int still = 3;  // steps before the change
    };
    const std::vector<Case> cases = {
        {"moved through its parent",
         [](Runtime& rt, SceneObject&) -> Toggle {
             // Only the parent's position is written. The post keeps its local position, so its
             // own transform alone would not reveal the move.
             SceneObject& parent = rt.create_object("Parent");
             parent.set_local_position({6, 0, 0});
             rt.create_object("Post", &parent).add<BoxCollider>();
             return [&parent](bool in) { parent.set_local_position({in ? 0.f : 6.f, 0, 0}); };
         }},
        {"on a body of its parent, moved through the grandparent",
         [](Runtime& rt, SceneObject&) -> Toggle {
             SceneObject& top = rt.create_object("Top");
             top.set_local_position({6, 0, 0});
             SceneObject& car = rt.create_object("Car", &top);
             // The body sits between the moved object and the collider, so the change has to pass
             // down through two levels.
             car.add<Rigidbody>().set_kinematic(true);
             rt.create_object("Post", &car).add<BoxCollider>();
             return [&top](bool in) { top.set_local_position({in ? 0.f : 6.f, 0, 0}); };
         }},
        {"its parent scaled down",
         [](Runtime& rt, SceneObject&) -> Toggle {
             SceneObject& parent = rt.create_object("Parent");
             SceneObject& post = rt.create_object("Post", &parent);
             post.set_local_position({6, 0, 0});
             post.add<BoxCollider>();
             return [&parent](bool in) {
                 // The post's local x of 6 becomes 0.6 under a scale of 0.1, inside the zone's
                 // half width of 1. Its own half width shrinks to 0.05.
                 parent.set_local_scale(in ? Vec3{0.1f, 1, 0.1f} : Vec3{1, 1, 1});
             };
         }},
        {"a kinematic body after many steps at rest",
         [](Runtime& rt, SceneObject&) -> Toggle {
             SceneObject& post = make_box(rt, "Post", {6, 0, 0}, {1, 1, 1}, false, Body::Kinematic);
             return [&post](bool in) { post.set_local_position({in ? 0.f : 6.f, 0, 0}); };
         },
         300},
        {"the zone resized in place",
         [](Runtime& rt, SceneObject& zone) -> Toggle {
             make_box(rt, "Post", {3, 0, 0}, {1, 1, 1}, false);
             auto* box = zone.get<BoxCollider>();
             // The post covers x from 2.5 to 3.5. At size 8 the zone reaches to 4 and takes it in;
             // at size 2 it reaches only to 1.
             return [box](bool in) { box->set_size(in ? Vec3{8, 1, 8} : Vec3{2, 1, 2}); };
         }},
        {"the zone's centre moved",
         [](Runtime& rt, SceneObject& zone) -> Toggle {
             make_box(rt, "Post", {3, 0, 0}, {1, 1, 1}, false);
             auto* box = zone.get<BoxCollider>();
             // With its centre at 3 the zone covers x from 2 to 4, around the post, while the
             // zone's object does not move at all.
             return [box](bool in) { box->set_center({in ? 3.f : 0.f, 0, 0}); };
         }},
        {"a circle's radius grown",
         [](Runtime& rt, SceneObject&) -> Toggle {
             SceneObject& post = rt.create_object("Post");
             post.set_local_position({3, 0, 0});
             auto& circle = post.add<CircleCollider>();
             // A radius of 2.5 around x = 3 reaches back to 0.5, inside the zone's edge at 1; a
             // radius of 0.5 stops at 2.5.
             return [&circle](bool in) { circle.set_radius(in ? 2.5f : 0.5f); };
         }},
        {"the zone made a trigger only while it overlaps",
         [](Runtime& rt, SceneObject& zone) -> Toggle {
             make_box(rt, "Post", {0.5f, 0, 0}, {1, 1, 1}, false);
             auto* box = zone.get<BoxCollider>();
             box->set_trigger(false);
             // The two overlap all the time and only the trigger flag changes, so the pair has to
             // begin and end with the flag.
             return [box](bool in) { box->set_trigger(in); };
         }},
        {"the zone resized as a scenario sets a field",
         [](Runtime& rt, SceneObject& zone) -> Toggle {
             make_box(rt, "Post", {3, 0, 0}, {1, 1, 1}, false);
             auto* box = zone.get<BoxCollider>();
             return [&rt, box](bool in) {
                 assign(rt, *box, "size", in ? engine::json{8, 1, 8} : engine::json{2, 1, 2});
             };
         }},
        {"moved while inactive, then active again",
         [](Runtime& rt, SceneObject&) -> Toggle {
             SceneObject& post = make_box(rt, "Post", {6, 0, 0}, {1, 1, 1}, false);
             return [&post](bool in) {
                 // The move falls between switching off and on again, with no step in between, so
                 // the physics must read the new place when the object comes back.
                 post.set_active(false);
                 post.set_local_position({in ? 0.f : 6.f, 0, 0});
                 post.set_active(true);
             };
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Runtime r;
        SceneObject& zone = make_box(r, "Zone", {0, 0, 0}, {2, 1, 2}, true);
        // The returned function refers to objects of this Runtime, so it may only be called while
        // r is alive, as it is here.
        Toggle toggle = tc.build(r, zone);
        run_frames(r, tc.still);
        toggle(true);
        run_frames(r, 3);
        toggle(false);
        run_frames(r, 2);
        // Every case has to give the same trace: the change shows in the very next step, lasts for
        // three, and is undone in the step after toggle(false).
        EXPECT_EQ(probe(zone).trace(), "enter stay*2 exit");
    }
}

// Five steps at speed 10 are 1 unit. The velocity is kept while the body is kinematic but has no
// effect, so the car goes on from 1 to 2 without being given a new one.
TEST_F(PhysicsTest, BodySwitchedToKinematicStopsAndDynamicAgainMovesOn) {
    SceneObject& car = make("Car", {0, 0, 0}, {1, 1, 1}, false, Body::Dynamic, {10, 0, 0});
    auto& rb = *car.get<Rigidbody>();
    frames(5);
    EXPECT_NEAR(car.position().x, 1, 1e-3);
    rb.set_kinematic(true);
    frames(5);
    EXPECT_NEAR(car.position().x, 1, 1e-3);  // its velocity no longer moves it
    rb.set_kinematic(false);
    frames(5);
    EXPECT_NEAR(car.position().x, 2, 1e-3);
}

// An object that goes before a step saw it move leaves nothing behind for the step.
TEST_F(PhysicsTest, ObjectDestroyedAfterMovingIsForgotten) {
    SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
    SceneObject& parent = rt.create_object("Parent");
    SceneObject& post = make("Post", {6, 0, 0}, {1, 1, 1}, false);
    // Moving the parent by -6 takes the post from x = 6 to 0, right onto the zone. If the pending
    // move were still handled after the destroy, the zone would see an entry.
    post.set_parent(&parent);
    frames(2);
    rt.set_time_scale(0);  // no step between the move and the end of the frame
    parent.set_local_position({-6, 0, 0});
    rt.destroy(&parent);
    frames(1);
    rt.set_time_scale(1);
    // Steps run again only after both objects are gone; they have to come through without touching
    // what was destroyed.
    frames(3);
    EXPECT_EQ(probe(zone).trace(), "");
    EXPECT_EQ(rt.find("Parent"), nullptr);
}

TEST_F(PhysicsTest, BodyGoingWhileOverlappingLeavesItsColliderInPlace) {
    struct Case {
        const char* name;
        bool collider_on_child;
        bool remove;  // else disabled
    };
    const std::vector<Case> cases = {
        {"body disabled", false, false},
        {"body removed", false, true},
        {"body of a child collider disabled", true, false},
        {"body of a child collider removed", true, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& zone = make("Zone", {0, 0, 0}, {2, 1, 2}, true);
        SceneObject& car = rt.create_object("Car");
        car.set_tag("Car");
        auto& rb = car.add<Rigidbody>();
        rb.set_kinematic(true);
        // Without a child the shell is the car itself, so the checks below read the same in both
        // arrangements.
        SceneObject& shell = tc.collider_on_child ? rt.create_object("Shell", &car) : car;
        shell.set_tag("Car");
        shell.add<BoxCollider>();
        // Given only to a separate shell, since the car gets its own probe below and one object
        // should not carry two.
        if (&shell != &car) shell.add<PhysicsProbe>();
        car.add<PhysicsProbe>();
        frames(2);
        ASSERT_EQ(carrier(shell), body_of(rb));

        // A removal is carried out at the end of the frame, so only a disabled body can be checked
        // at once; for a removed one the checks after the frames have to do.
        if (tc.remove) {
            rb.remove();
        } else {
            rb.set_enabled(false);
            ASSERT_NE(carrier(shell), nullptr);  // put back on a static body at once
            EXPECT_EQ(carrier(shell)->GetType(), b2_staticBody);
        }
        // The first two steps gave the enter and one stay, and these three add three more stays,
        // which makes the expected four.
        frames(3);

        // Still overlapping, now as scenery: no exit and no second entry.
        EXPECT_EQ(probe(zone).trace(), "enter stay*4");
        EXPECT_EQ(probe(shell).trace(), "enter stay*4");
        EXPECT_EQ(shell.get<Collider>()->attached_body(), nullptr);
        ASSERT_NE(carrier(shell), nullptr);
        EXPECT_EQ(carrier(shell)->GetType(), b2_staticBody);
        rt.destroy(&zone);
        rt.destroy(&car);
        frames(1);
    }
}

// Shapes count as touching as Box2D counts them: a box's thin skin (0.01) included, none
// around a circle; the zone turned, re-centred or scaled wherever that changes the answer.
TEST_F(PhysicsTest, TriggerOverlapCountsTheSkinOfBoxesOnly) {
    struct Case {
        const char* name;
        bool zone_circle;  // else a box of size 2 x 2
        Quat turn;
        Vec3 scale, center;
        bool mover_circle;  // radius 0.5, else a box of 1 x 1
        Vec3 at;
        bool touches;
    };
    const Quat none;
    const Quat eighth = Quat::from_euler({0, 45, 0});
    const Vec3 one{1, 1, 1};
    // A box of half width 1 and a circle of radius 0.5 touch up to 1.51 apart. At the corner, 1.36
    // on both axes is 0.509 away from it and counts, 1.37 is 0.523 and does not. Turned by 45
    // degrees the corner points along x at 1.414, which gives a limit of 1.924. Two boxes add both
    // skins, so their limit is 1.52; two circles stop at exactly 1.5.
    const Case cases[] = {
        {"circle within the box's skin", false, none, one, {}, true, {1.505f, 0, 0}, true},
        {"circle beyond the box's skin", false, none, one, {}, true, {1.52f, 0, 0}, false},
        {"circle near a corner", false, none, one, {}, true, {1.36f, 0, 1.36f}, true},
        {"circle off a corner", false, none, one, {}, true, {1.37f, 0, 1.37f}, false},
        {"circle at a turned box's corner", false, eighth, one, {}, true, {1.919f, 0, 0}, true},
        {"circle past a turned box's corner", false, eighth, one, {}, true, {1.94f, 0, 0}, false},
        {"circle at a scaled box", false, none, {2, 1, 1}, {}, true, {2.505f, 0, 0}, true},
        {"circle past a scaled box", false, none, {2, 1, 1}, {}, true, {2.52f, 0, 0}, false},
        {"circle at a re-centred box", false, none, one, {0, 0, 3}, true, {0, 0, 4.505f}, true},
        {"circle past a re-centred box", false, none, one, {0, 0, 3}, true, {0, 0, 1.48f}, false},
        {"circle inside the box", false, none, one, {}, true, {0.2f, 0, 0.1f}, true},
        {"circles just touching", true, none, one, {}, true, {1.499f, 0, 0}, true},
        {"circles just apart", true, none, one, {}, true, {1.501f, 0, 0}, false},
        {"circle within a box's skin, the box moving",
         true,
         none,
         one,
         {},
         false,
         {1.505f, 0, 0},
         true},
        {"boxes within both skins", false, none, one, {}, false, {1.515f, 0, 0}, true},
        {"boxes beyond both skins", false, none, one, {}, false, {1.525f, 0, 0}, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Runtime r;
        SceneObject& zone = r.create_object("Zone");
        zone.set_local_rotation(tc.turn);
        zone.set_local_scale(tc.scale);
        if (tc.zone_circle) {
            auto& c = zone.add<CircleCollider>();
            c.set_radius(1);
            c.set_trigger(true);
        } else {
            auto& box = zone.add<BoxCollider>();
            box.set_size({2, 1, 2});
            box.set_center(tc.center);
            box.set_trigger(true);
        }
        SceneObject& mover = r.create_object("Mover");
        // The mover stands clear for one step, so an entry can come only from the place under
        // test.
        mover.set_local_position({10, 0, 10});
        if (tc.mover_circle)
            mover.add<CircleCollider>().set_radius(0.5f);
        else
            mover.add<BoxCollider>();
        mover.add<Rigidbody>().set_kinematic(true);
        auto& seen = mover.add<PhysicsProbe>();
        run_frames(r, 1);
        mover.set_position(tc.at);
        run_frames(r, 1);
        EXPECT_EQ(seen.count("enter"), tc.touches ? 1 : 0);
    }
}

// Box2D gets bodies and fixtures only from the first dynamic body on (or once a handle is
// asked for): what moved before must be where it is now, and meet that body at once.
TEST_F(PhysicsTest, SolidsPlacedBeforeAnyDynamicBodyStopTheFirstOne) {
    struct Case {
        const char* name;
        Body wall_body;
        bool handle_asked;  // the wall's fixture read before it was moved
        bool car_switched;  // the car is kinematic at first and switched to dynamic
    };
    const Case cases[] = {
        {"scenery wall", Body::None, false, false},
        {"parked kinematic wall", Body::Kinematic, false, false},
        {"wall's fixture asked for first", Body::None, true, false},
        {"kinematic car switched to dynamic", Body::None, false, true},
        {"kinematic car switched, kinematic wall", Body::Kinematic, false, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Box2D's objects are made once for a whole Runtime, so each case needs a new one to start
        // without them.
        Runtime r;
        SceneObject& wall = make_box(r, "Wall", {1, 0, 0}, {1, 1, 1}, false, tc.wall_body);
        SceneObject* car = nullptr;
        if (tc.car_switched)
            car = &make_box(r, "Player", {-2, 0, 0}, {1, 1, 1}, false, Body::Kinematic, {5, 0, 0});
        // Five steps with no dynamic body about. The kinematic car has a velocity already, but it
        // does not move by it and stays at x = -2.
        run_frames(r, 5);
        // Asking for the handle makes the fixture exist early, with the wall still at x = 1, so
        // the move to 3 has to be carried over to it.
        if (tc.handle_asked) {
            auto* f = static_cast<b2Fixture*>(wall.get<Collider>()->fixture());
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->GetBody()->GetType(), b2_staticBody);
        }
        wall.set_position({3, 0, 0});
        run_frames(r, 5);
        if (tc.car_switched)
            car->get<Rigidbody>()->set_kinematic(false);
        else
            car = &make_box(r, "Player", {-2, 0, 0}, {1, 1, 1}, false, Body::Dynamic, {5, 0, 0});
        // At 0.1 per step the car needs about 40 steps from x = -2 to rest against the wall at x =
        // 2. A wall still at its old place would have stopped it at 0.
        run_frames(r, 60);

        EXPECT_EQ(probe(*car).trace(), "collision");
        EXPECT_EQ(probe(wall).trace(), "collision");
        // Went past where the wall was and stopped where it is.
        EXPECT_GT(car->position().x, 1.5f);
        EXPECT_LT(car->position().x, 2.1f);
        auto* wall_fixture = static_cast<b2Fixture*>(wall.get<Collider>()->fixture());
        ASSERT_NE(wall_fixture, nullptr);
        // The fixture has to be where the object is, or the car would only have stopped there by
        // chance.
        EXPECT_NEAR(wall_fixture->GetAABB(0).GetCenter().x, 3, 1e-3);
    }
}
}  // namespace

// The overlap search keeps colliders in square cells of a grid, a very large one apart from
// them: a pair is found once however many cells both reach into, wherever in the world it is,
// and whether one side or both moved out of their margins in the same step.
TEST_F(PhysicsTest, MoverCrossingZoneAnywhereIsToldOnce) {
    // The cases vary how the two sizes compare with the grid, where the zone lies and which side
    // moves. The expected trace is worked out from the geometry in each case and not written in
    // the table.
    struct Case {
        const char* name;
        Vec3 zone_at;
        float zone_size, mover_size;
        float step;               // how far the mover goes each step
        bool zone_comes = false;  // the zone moves towards the mover as well
    };
    const std::vector<Case> cases = {
        {"small zone, small steps", {3, 0, 3}, 2, 1, 0.3f},
        {"zone over many cells below zero", {-16, 0, -16}, 20, 1, 0.7f},
        {"both on cell borders", {-8, 0, 8}, 16, 8, 1.1f},
        {"far from the origin", {-9500, 0, 9500}, 4, 1, 0.45f},
        {"zone too large for the cells", {40, 0, -40}, 600, 1, 7.3f},
        {"mover too large for the cells", {0, 0, 0}, 3, 600, 7.3f},
        {"both too large", {0, 0, 0}, 700, 600, 9.1f},
        {"zone moving too", {20, 0, 20}, 2, 1, 0.7f, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SceneObject& zone = make("Zone", tc.zone_at, {tc.zone_size, 1, tc.zone_size}, true,
                                 tc.zone_comes ? Body::Kinematic : Body::None);
        // Touching while the centres are closer than this (the boxes' skins aside).
        const float reach = (tc.zone_size + tc.mover_size) / 2;
        // Starting 3.3 steps outside the edge leaves a gap of 0.3 of a step after the third move
        // and an overlap of 0.7 after the fourth, so no move ends right on the edge.
        float x = tc.zone_at.x - reach - 3.3f * tc.step;
        float zone_x = tc.zone_at.x;
        SceneObject& mover = make("Mover", {x, 0, tc.zone_at.z + 0.25f},
                                  {tc.mover_size, 1, tc.mover_size}, false, Body::Kinematic);
        int touching = 0;
        bool was_touching = false;
        int runs = 0;
        // Goes on until the mover is three steps past the far side; the 400 only limits the loop
        // if that is never reached.
        for (int k = 0; k < 400 && x < zone_x + reach + 3 * tc.step; ++k) {
            x += tc.step;
            if (tc.zone_comes) {
                // The zone comes on at half the mover's step, so the gap closes by one and a half
                // steps per frame and both sides have moved before each search.
                zone_x -= tc.step / 2;
                zone.set_local_position({zone_x, 0, tc.zone_at.z});
            }
            mover.set_local_position({x, 0, tc.zone_at.z + 0.25f});
            // Negative while the two overlap along x. In z the centres are only 0.25 apart, so x
            // alone decides.
            float gap = std::fabs(x - zone_x) - reach;
            // The 0.05 is more than both skins together, 0.02, and more than the rounding of a
            // float near 9500, about 0.001. Nearer than that the test could not say which answer
            // is right.
            ASSERT_GT(std::fabs(gap), 0.05f) << "a step too near the edge to tell";
            bool now = gap < 0;
            touching += now;
            // Counts how often an overlap begins. The check after the loop wants exactly one,
            // since the expected text has room for a single enter and exit.
            runs += now && !was_touching;
            was_touching = now;
            frames(1);
        }
        frames(1);
        ASSERT_EQ(runs, 1);
        // The first step that touches is the enter and the others are stays: ten touching steps
        // give "enter stay*9 exit".
        std::string expected = "enter stay*" + std::to_string(touching - 1) + " exit";
        EXPECT_EQ(probe(zone).trace(), expected);
        EXPECT_EQ(probe(mover).trace(), expected);
        rt.destroy(&zone);
        rt.destroy(&mover);
        frames(1);
    }
}

// A pair keeps which of its sides have a stay handler until the object tree changes: a
// handler added to a side that had none while the two overlap gets the next stays, on the
// collider's own object as on its body's.
TEST_F(PhysicsTest, HandlerAddedDuringOverlapGetsTheStays) {
    for (bool on_body : {false, true}) {
        SCOPED_TRACE(on_body ? "added to the body's object" : "added to the collider's object");
        SceneObject& zone = make("Zone", {0, 0, 0}, {4, 1, 4}, true);
        SceneObject& car = rt.create_object("Car");
        car.set_tag("Car");
        car.add<Rigidbody>().set_kinematic(true);
        SceneObject& hull = rt.create_object("Hull", &car);
        hull.add<BoxCollider>();
        // The overlap starts while neither the car nor the hull has a handler, so the pair is
        // first noted with the zone as its only listener.
        frames(3);
        PhysicsProbe& late = (on_body ? car : hull).add<PhysicsProbe>();
        frames(3);
        // The zone's count runs on without a break: two stays before the probe was added and three
        // after it.
        EXPECT_EQ(probe(zone).trace(), "enter stay*5");
        // The late probe gets no entry made up for it; it simply joins at the next stay.
        EXPECT_EQ(late.trace(), "stay*3");
        rt.destroy(&zone);
        rt.destroy(&car);
        frames(1);
    }
}
