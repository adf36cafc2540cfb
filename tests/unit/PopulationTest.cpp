// The population's look-ups by place: the nearest junction side, and the vehicles near a point,
// are what a look at every side or vehicle finds, wherever the ground cells' edges fall and
// however sides and vehicles move between and within frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Runtime.hpp"
#include "sdk/Population.hpp"
#include "sdk/TrafficVehicles.hpp"

namespace {

using engine::Vec3;

// Checks look-ups by place against a plain loop over everything that was put in. Random or
// hand-picked positions go into a population, the same question goes to it and to the loop, and
// the answers are compared. For sides the very same pointer must come back, so ties matter; for
// cars the look-up may return extra ones but must not miss one in reach. Positions changed behind
// the population's back are compared only after a frame has run, while additions, removals and
// reported moves must show at once. The random generators have fixed seeds, so a failure repeats.
struct PlacedSide : sdk::CrossingSide {
    Vec3 at;
    explicit PlacedSide(Vec3 p) : at(p) {}
    bool cars_forward_allowed() const override { return false; }
    bool cars_turn_allowed() const override { return false; }
    bool people_allowed() const override { return false; }
    bool blinking() const override { return false; }
    int people_on_crosswalk() const override { return 0; }
    Vec3 side_position() const override { return at; }
};

using Sides = std::vector<std::unique_ptr<PlacedSide>>;

// Every side in the order added; of equally near ones the later wins.
const sdk::CrossingSide* nearest_by_scan(const Sides& sides, Vec3 point, float max_distance) {
    const sdk::CrossingSide* best = nullptr;
    float best_distance = max_distance;
    for (const auto& s : sides) {
        float d = engine::distance(point, s->at);
        // Only a strictly greater distance is skipped, so a side exactly at the reach counts and a
        // tie replaces the earlier best. Seen from 0, sides at 1 and then -1 are both 1 away, and
        // the second wins. A NaN distance also gets past, because comparing with NaN is false.
        if (d > best_distance) continue;
        best = s.get();
        // Once a NaN lands here, no later comparison can skip a side, so the last side in the list
        // wins whatever its distance.
        best_distance = d;
    }
    return best;
}

// Points on a coarse lattice, so that sides share places (ties) and sit on cell edges.
Vec3 lattice_point(std::mt19937& rng, float step) {
    // A step of 0.5 spreads points over -200 to 200 in x and z, a step of 0.25 over -100 to 100.
    // The height is 0 or 1 and is not scaled.
    std::uniform_int_distribution<int> d(-400, 400);
    std::uniform_int_distribution<int> h(0, 1);
    return {d(rng) * step, static_cast<float>(h(rng)), d(rng) * step};
}

class SideLookup : public ::testing::Test {
  protected:
    engine::Runtime rt;
    sdk::Population& population = sdk::Population::of(rt);
    // Owns the sides, while the population is given bare pointers. Holding them by unique_ptr
    // keeps each address fixed when the vector grows.
    Sides sides;
    std::mt19937 rng{7};

    void add(Vec3 p) {
        sides.push_back(std::make_unique<PlacedSide>(p));
        population.add_side(sides.back().get());
    }
    void expect_scan_results(int queries) {
        // Reach 0 finds only a side at the query point itself, and 5000 takes in the whole
        // lattice, whose points are less than 500 apart.
        const float reaches[] = {0, 0.5f, 7.9f, 16, 25, 33, 5000};
        for (int q = 0; q < queries; ++q) {
            Vec3 p = lattice_point(rng, 0.25f);
            for (float r : reaches)
                ASSERT_EQ(population.nearest_side(p, r), nearest_by_scan(sides, p, r))
                    << "at " << p.x << "," << p.y << "," << p.z << " within " << r;
        }
    }
};

TEST_F(SideLookup, FindsWhatAScanOfEverySideFinds) {
    for (int i = 0; i < 300; ++i) add(lattice_point(rng, 0.5f));
    add({1e12f, 0, 0});  // too far out for any cell
    expect_scan_results(400);
    // Both x values are the same float, so they cancel and the distance is 3, within 25. The side
    // in no cell must therefore still be found.
    EXPECT_EQ(population.nearest_side({1e12f, 0, 3}, 25), sides.back().get());
}

struct NearCase {
    const char* name;
    std::vector<Vec3> sides;
    Vec3 point;
    float max_distance;
    int expected;  // index of the side found, -1 for none
};

// GoogleTest finds this by argument-dependent look-up and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const NearCase& c, std::ostream* os) { *os << c.name; }

class NearestSide : public ::testing::TestWithParam<NearCase> {};

TEST_P(NearestSide, TakesTheNearestWithinReachAndOfEquallyNearTheLastAdded) {
    const auto& c = GetParam();
    engine::Runtime rt;
    auto& population = sdk::Population::of(rt);
    Sides sides;
    for (Vec3 p : c.sides) {
        sides.push_back(std::make_unique<PlacedSide>(p));
        population.add_side(sides.back().get());
    }
    const sdk::CrossingSide* expected = c.expected < 0 ? nullptr : sides[c.expected].get();
    EXPECT_EQ(population.nearest_side(c.point, c.max_distance), expected);
}

// In tie_across_rows both sides are 16 away, so index 1 wins. In nearer_added_first 3 beats 5
// although it came first. In height_counts the side is right overhead but 30 away, beyond 25. The
// lambda turns the names into test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestSide,
    ::testing::Values(NearCase{"tie_across_a_cell_edge", {{1, 0, 0}, {-1, 0, 0}}, {0, 0, 0}, 25, 1},
                      NearCase{"tie_the_other_way", {{-1, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 25, 1},
                      NearCase{"tie_across_rows", {{0, 0, -16}, {0, 0, 16}}, {0, 0, 0}, 25, 1},
                      NearCase{"nearer_added_first", {{3, 0, 0}, {-5, 0, 0}}, {0, 0, 0}, 25, 0},
                      NearCase{"exactly_at_reach", {{25, 0, 0}}, {0, 0, 0}, 25, 0},
                      NearCase{"just_beyond_reach", {{-17.5f, 0, 0}}, {0, 0, 0}, 17.25f, -1},
                      NearCase{"height_counts", {{0, 30, 0}}, {0, 0, 0}, 25, -1},
                      NearCase{"none_at_all", {}, {0, 0, 0}, 25, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideLookup, FollowsSidesMovedAddedAndRemovedBetweenFrames) {
    for (int i = 0; i < 200; ++i) add(lattice_point(rng, 0.5f));
    expect_scan_results(50);
    for (std::size_t i = 0; i < sides.size(); i += 2) sides[i]->at = lattice_point(rng, 0.5f);
    // The sides were moved without a word to the population, so agreement is only expected once a
    // frame has run.
    rt.run_frame(0.02f);
    expect_scan_results(100);
    for (int i = 0; i < 40; ++i) {
        population.remove_side(sides[i].get());
        // The removed side stays in the list that the scan reads. From here it is far beyond the
        // largest reach, 5000, so the scan passes over it.
        sides[i]->at = {1e6f, 0, 1e6f};  // a scan that still saw it would not pick it
    }
    add({0, 0, 0});
    expect_scan_results(100);
}

TEST_F(SideLookup, ASideAtNoRealPlaceGivesTheScansAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Vec3 odd : {Vec3{nan, 0, 0}, Vec3{0, 0, inf}}) {
        SCOPED_TRACE(odd.x);
        sides.clear();
        // A runtime for each pass, so the population never holds pointers to the sides that
        // clear() has just freed.
        engine::Runtime fresh;
        auto& pop = sdk::Population::of(fresh);
        std::vector<PlacedSide*> added;
        // The odd side comes second, so ordinary sides are compared both before and after it. A
        // NaN distance makes the scan pick the last one, at x = 2, even for the query at -500,
        // whereas an infinite distance is simply out of reach.
        for (Vec3 p : {Vec3{0, 0, 0}, odd, Vec3{300, 0, 300}, Vec3{2, 0, 0}}) {
            sides.push_back(std::make_unique<PlacedSide>(p));
            pop.add_side(sides.back().get());
        }
        for (Vec3 q : {Vec3{1, 0, 0}, Vec3{300, 0, 299}, Vec3{-500, 0, 0}})
            EXPECT_EQ(pop.nearest_side(q, 25), nearest_by_scan(sides, q, 25));
        EXPECT_EQ(pop.nearest_side({nan, 0, 0}, 25), nearest_by_scan(sides, {nan, 0, 0}, 25));
    }
}

// --- vehicles ------------------------------------------------------------------------------

class VehicleLookup : public ::testing::Test {
  protected:
    engine::Runtime rt;
    sdk::Population& population = sdk::Population::of(rt);
    std::vector<engine::SceneObject*> cars;
    std::mt19937 rng{11};

    engine::SceneObject* add_car(Vec3 p) {
        auto& o = rt.create_object("Car" + std::to_string(cars.size()));
        o.set_position(p);
        o.add<TrafficCar>();
        cars.push_back(&o);
        return &o;
    }
    Vec3 random_place() {
        std::uniform_real_distribution<float> d(-60, 60);
        return {d(rng), 0, d(rng)};
    }
    // Every car closer than the reach along the ground is among those returned.
    void expect_all_within_reach(int queries) {
        for (int q = 0; q < queries; ++q) {
            Vec3 p = random_place();
            for (float reach : {0.5f, 7.0f, 8.5f, 20.0f, 500.0f}) {
                auto near = population.vehicles_near(p, reach);
                for (auto* o : cars) {
                    Vec3 rel = o->position() - p;
                    // Height is left out, so reach means distance along the ground.
                    rel.y = 0;
                    // A car exactly at the reach is not demanded, unlike a side, for which the
                    // limit counts.
                    if (rel.length() >= reach) continue;
                    auto* car = o->get<TrafficCar>();
                    ASSERT_NE(std::find(near.begin(), near.end(), car), near.end())
                        << o->name << " within " << reach;
                }
            }
        }
    }
};

TEST_F(VehicleLookup, HoldsEveryVehicleWithinReach) {
    for (int i = 0; i < 300; ++i) add_car(random_place());
    add_car({8, 0, -8});  // on cell corners
    add_car({-8, 0, 16});
    expect_all_within_reach(300);
}

TEST_F(VehicleLookup, FollowsVehiclesMovedBetweenAndWithinFrames) {
    for (int i = 0; i < 200; ++i) add_car(random_place());
    expect_all_within_reach(20);
    // Moved by someone else: seen from the next frame on.
    for (std::size_t i = 0; i < cars.size(); i += 3) cars[i]->set_position(random_place());
    rt.run_frame(0.02f);
    expect_all_within_reach(100);
    // Moving itself, the vehicle says so and is seen at once.
    for (std::size_t i = 1; i < cars.size(); i += 3) {
        cars[i]->set_position(random_place());
        population.vehicle_moved(cars[i]->get<TrafficCar>());
    }
    expect_all_within_reach(100);
    // New in this frame, and gone.
    for (int i = 0; i < 20; ++i) add_car(random_place());
    for (int i = 0; i < 10; ++i) {
        cars.front()->get<TrafficCar>()->set_enabled(false);
        // A disabled car leaves this list too, since the look-up no longer has to return it.
        cars.erase(cars.begin());
    }
    expect_all_within_reach(100);
}

}  // namespace
