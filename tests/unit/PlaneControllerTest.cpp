// The plane's flight rules: when it lifts off, when it stalls, which touchdowns are landings.
#include <gtest/gtest.h>

#include "sdk/PlaneController.hpp"

namespace {

using sdk::PlaneEvent;
using sdk::PlaneInput;
using sdk::PlaneMode;
using sdk::PlaneSpec;
using sdk::PlaneState;

constexpr float kDt = 0.02f;

// A state holding its speed: the throttle gives exactly that speed.
PlaneState cruising(const PlaneSpec& spec, PlaneMode mode, float speed, float altitude) {
    PlaneState s;
    s.mode = mode;
    s.speed = speed;
    s.throttle = speed / spec.maxSpeed;
    s.altitude = altitude;
    return s;
}

// Steps until an event other than None or the step count runs out.
PlaneEvent fly(const PlaneSpec& spec, PlaneState& s, PlaneInput in, bool runway, int steps) {
    for (int i = 0; i < steps; ++i)
        if (PlaneEvent e = sdk::step_plane(spec, s, in, runway, kDt); e != PlaneEvent::None)
            return e;
    return PlaneEvent::None;
}

TEST(PlaneTakeoff, LiftsOffOnlyOverARunwayAtTheTakeoffSpeed) {
    PlaneSpec spec;
    struct Case {
        float speed;
        bool runway;
        float pitch;
        PlaneEvent expected;
    } cases[] = {
        {spec.takeoffSpeed - 1, true, 1, PlaneEvent::None},     // too slow
        {spec.takeoffSpeed, true, 1, PlaneEvent::TookOff},      // the take-off speed itself
        {spec.takeoffSpeed + 1, true, 1, PlaneEvent::TookOff},  // fast enough
        {spec.takeoffSpeed + 1, false, 1, PlaneEvent::None},    // on the grass
        {spec.takeoffSpeed + 1, true, 0, PlaneEvent::None},     // not pulling up
        {spec.takeoffSpeed + 1, true, -1, PlaneEvent::None},    // pushing down
    };
    for (const Case& c : cases) {
        PlaneState s = cruising(spec, PlaneMode::Ground, c.speed, 0);
        PlaneEvent e = sdk::step_plane(spec, s, {0, 0, c.pitch}, c.runway, kDt);
        EXPECT_EQ(e, c.expected) << "speed " << c.speed << " runway " << c.runway;
        EXPECT_EQ(s.mode, c.expected == PlaneEvent::TookOff ? PlaneMode::Air : PlaneMode::Ground);
        EXPECT_EQ(s.altitude > 0, c.expected == PlaneEvent::TookOff);
    }
}

TEST(PlaneTakeoff, FullThrottleFromAStandstillReachesTheTakeoffSpeed) {
    PlaneSpec spec;
    PlaneState s;
    EXPECT_EQ(fly(spec, s, {1, 0, 1}, true, 10 * 50), PlaneEvent::TookOff);
    EXPECT_GE(s.speed, spec.takeoffSpeed);
}

TEST(PlaneStall, BelowTheStallSpeedThePlaneSinksWhateverTheStick) {
    PlaneSpec spec;
    PlaneState s = cruising(spec, PlaneMode::Air, spec.stallSpeed - 10, 100);
    sdk::step_plane(spec, s, {0, 1, 1}, false, kDt);
    EXPECT_TRUE(s.stalled);
    EXPECT_FLOAT_EQ(s.sinkRate, spec.stallSinkRate);
    EXPECT_LT(s.altitude, 100);
    EXPECT_FLOAT_EQ(s.bank, 0);  // no roll control either

    // Just above it the stick climbs.
    PlaneState ok = cruising(spec, PlaneMode::Air, spec.stallSpeed + 10, 100);
    sdk::step_plane(spec, ok, {0, 0, 1}, false, kDt);
    EXPECT_FALSE(ok.stalled);
    EXPECT_GT(ok.altitude, 100);
}

TEST(PlaneStall, StartsJustBelowTheStallSpeedAndEndsWithSpeedRegained) {
    PlaneSpec spec;
    struct Case {
        float speed;
        bool stalled;
    } cases[] = {{spec.stallSpeed - 0.5f, true}, {spec.stallSpeed + 0.5f, false}};
    for (const Case& c : cases) {
        PlaneState s = cruising(spec, PlaneMode::Air, c.speed, 100);
        sdk::step_plane(spec, s, {}, false, kDt);
        EXPECT_EQ(s.stalled, c.stalled) << "speed " << c.speed;
    }
    // Stalled, then the throttle opens: once past the stall speed the stick works again.
    PlaneState s = cruising(spec, PlaneMode::Air, spec.stallSpeed - 10, 140);
    s.throttle = 1;
    sdk::step_plane(spec, s, {0, 0, 1}, false, kDt);
    EXPECT_TRUE(s.stalled);
    EXPECT_EQ(fly(spec, s, {0, 0, 1}, false, 50), PlaneEvent::None);
    EXPECT_GE(s.speed, spec.stallSpeed);
    EXPECT_FALSE(s.stalled);
    EXPECT_FLOAT_EQ(s.sinkRate, -spec.climbRate);
}

TEST(PlaneStall, AStallIntoTheRunwayIsACrash) {
    PlaneSpec spec;
    PlaneState s = cruising(spec, PlaneMode::Air, spec.stallSpeed - 10, 30);
    EXPECT_EQ(fly(spec, s, {}, true, 10 * 50), PlaneEvent::Crashed);
    EXPECT_EQ(s.mode, PlaneMode::Crashed);
    // A crashed plane stays down.
    EXPECT_EQ(fly(spec, s, {1, 0, 1}, true, 50), PlaneEvent::None);
    EXPECT_EQ(s.mode, PlaneMode::Crashed);
}

TEST(PlaneLanding, OnlySlowAndOverARunwayCounts) {
    PlaneSpec spec;
    struct Case {
        float speed;
        bool runway;
        PlaneEvent expected;
    } cases[] = {
        {spec.landingSpeed - 20, true, PlaneEvent::Landed},
        {spec.landingSpeed, true, PlaneEvent::Landed},  // the limit itself
        {spec.landingSpeed + 10, true, PlaneEvent::Crashed},
        {spec.landingSpeed - 20, false, PlaneEvent::Crashed},
    };
    for (const Case& c : cases) {
        PlaneState s = cruising(spec, PlaneMode::Air, c.speed, 30);
        EXPECT_EQ(fly(spec, s, {0, 0, -1}, c.runway, 30 * 50), c.expected)
            << "speed " << c.speed << " runway " << c.runway;
        EXPECT_FLOAT_EQ(s.altitude, 0);
    }
}

TEST(PlaneLanding, TheDescentFlattensOutNearTheGround) {
    PlaneSpec spec;
    PlaneState s = cruising(spec, PlaneMode::Air, 150, 40);
    sdk::step_plane(spec, s, {0, 0, -1}, true, kDt);
    EXPECT_FLOAT_EQ(s.sinkRate, spec.climbRate);
    s.altitude = spec.flareHeight - 1;
    sdk::step_plane(spec, s, {0, 0, -1}, true, kDt);
    EXPECT_FLOAT_EQ(s.sinkRate, spec.flareSinkRate);
}

TEST(PlaneLanding, ATouchdownHarderThanTheSinkLimitIsACrash) {
    // The flare sets how hard a slow plane over a runway meets the ground.
    PlaneSpec spec;
    struct Case {
        float sink;
        PlaneEvent expected;
    } cases[] = {
        {spec.maxSinkRate - 1, PlaneEvent::Landed},
        {spec.maxSinkRate, PlaneEvent::Landed},  // the limit itself
        {spec.maxSinkRate + 1, PlaneEvent::Crashed},
    };
    for (const Case& c : cases) {
        PlaneSpec touch = spec;
        touch.flareSinkRate = c.sink;
        PlaneState s = cruising(touch, PlaneMode::Air, 150, 5);
        EXPECT_EQ(fly(touch, s, {0, 0, -1}, true, 10 * 50), c.expected) << "sink " << c.sink;
        EXPECT_EQ(s.mode,
                  c.expected == PlaneEvent::Landed ? PlaneMode::Ground : PlaneMode::Crashed);
    }
}

TEST(PlaneTurning, BanksTowardsTheStickAndTurnsByTheBank) {
    PlaneSpec spec;
    PlaneState s = cruising(spec, PlaneMode::Air, 200, 50);
    sdk::step_plane(spec, s, {0, 1, 0}, false, kDt);
    EXPECT_NEAR(s.bank, spec.bankRate * kDt, 1e-4);  // rolls in gradually
    fly(spec, s, {0, 1, 0}, false, 2 * 50);
    EXPECT_FLOAT_EQ(s.bank, spec.maxBank);
    const float before = s.heading;
    sdk::step_plane(spec, s, {0, 1, 0}, false, kDt);
    EXPECT_NEAR(s.heading - before, spec.turnRate * kDt, 1e-3);
    // Letting go rolls level again and the turn stops.
    fly(spec, s, {}, false, 2 * 50);
    EXPECT_FLOAT_EQ(s.bank, 0);

    // On the ground there is no bank, and a plane standing still does not turn.
    PlaneState g;
    sdk::step_plane(spec, g, {0, 1, 0}, true, kDt);
    EXPECT_FLOAT_EQ(g.bank, 0);
    EXPECT_FLOAT_EQ(g.heading, 0);
}

}  // namespace

TEST(PlaneThrottle, TheLeverSetsTheThrottleAtOnceTheKeysMoveItGradually) {
    PlaneSpec spec;
    struct Case {
        float throttle, keys, lever, dt, expected;
    } cases[] = {
        {0.2f, 0, 0.8f, kDt, 0.8f},                           // the lever, in one step
        {0.8f, 1, 0.3f, kDt, 0.3f},                           // over a held key
        {0.5f, 0, 1.7f, kDt, 1},                              // no further than full
        {0.5f, 1, -1, kDt, 0.5f + spec.throttleRate * kDt},   // no lever: the key's rate
        {0.5f, -1, -1, kDt, 0.5f - spec.throttleRate * kDt},  // closing
        {0.5f, 0, 0.1f, 0, 0.1f},                             // paused, the lever still moves
        {0.5f, 1, -1, 0, 0.5f},                               // paused, the keys do not
    };
    for (const Case& c : cases) {
        PlaneState s = cruising(spec, PlaneMode::Air, 200, 50);
        s.throttle = c.throttle;
        PlaneInput in;
        in.throttle = c.keys;
        in.setThrottle = c.lever;
        sdk::step_plane(spec, s, in, false, c.dt);
        EXPECT_NEAR(s.throttle, c.expected, 1e-5f)
            << "from " << c.throttle << " keys " << c.keys << " lever " << c.lever;
    }
}
