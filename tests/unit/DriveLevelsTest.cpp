// Every car level of "gorev" can be finished by driving alone: from the spawner's start, a
// driver who only presses the arrow keys (never moving the car by hand) reaches the spot,
// stops inside it clear of the cones, parked cars, kerbs and walls, and gets three stars.
// Driven with every vehicle of the garage: the longest truck has the narrowest spot window
// and the widest turning circle.
//
// A level's route is how a driver parks there: straight in along the spot's axis (nose or
// tail first, as the car starts), or a manoeuvre: lines and arcs drawn for the vehicle's own
// turning circle and for the size the level fitted its lot to, which the driver follows by
// steering towards a point ahead on them, forwards or backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "mission/CollisionItem.hpp"
#include "mission/ParkingLotFit.hpp"
#include "mission/ParkingManager.hpp"
#include "sdk/VehicleController.hpp"
#include "sdk/VehicleDynamics.hpp"
#include "tests/ShippedProject.hpp"

namespace {

using engine::dot;
using engine::Vec3;

constexpr int kLevels = 12;
constexpr float kDt = 0.02f;
constexpr float kPi = 3.14159265f;
// The arcs are drawn this much wider than the vehicle's tightest circle, so the driver has
// lock to spare for keeping to them.
constexpr float kArcMargin = 1.25f;
constexpr float kCrawl = 1.0f;  // m/s on the arcs

enum class Route {
    Straight,     // along the spot's axis into it, nose or tail first as the car stands
    Parallel,     // up the lane beside the kerb's row, then back into the gap in an S
    TurnIn,       // up the aisle, then a quarter turn nose first into a bay on the right
    ReverseTurn,  // up the aisle past the bay, then a quarter turn backwards into it
};

struct LevelRoute {
    int level;
    Route route;
    // In the lot's frame (metres from the spot along the world axes, as drawn for a 4.2 m
    // car): Parallel, the lane's offset from the kerb's row; turns, where along the bay's
    // axis the rear axle comes out of the arc.
    float at;
};

const LevelRoute kRoutes[kLevels] = {
    {0, Route::Straight, 0},        {1, Route::Straight, 0},      {2, Route::Straight, 0},
    {3, Route::Straight, 0},        {4, Route::Parallel, -2.9f},  {5, Route::Parallel, -2.9f},
    {6, Route::TurnIn, -3.0f},      {7, Route::TurnIn, -3.0f},    {8, Route::ReverseTurn, -3.4f},
    {9, Route::ReverseTurn, -3.4f}, {10, Route::Parallel, -2.9f}, {11, Route::ReverseTurn, -3.4f},
};

float half_depth(const engine::SceneObject& o) {
    auto* box = o.get<engine::BoxCollider>();
    return box ? box->size().z * 0.5f : 0;
}

// Where along the spot's axis the car's centre must stop, the car standing along the axis:
// its Front trigger inside the spot's front sensor, its Back trigger inside the back sensor,
// clear of a wall across the axis. The middle of that window.
float parking_target(engine::Runtime& rt, const std::string& level, engine::SceneObject& car) {
    auto* spot = rt.find(level + "/Spot");
    auto* front = rt.find(level + "/Spot/FrontSensor");
    auto* back = rt.find(level + "/Spot/BackSensor");
    float nose = car.find("Front")->local_position().z;
    float tail = car.find("Back")->local_position().z;
    float fz = front->local_position().z, bz = back->local_position().z;
    float lo = std::max(fz - half_depth(*front) - nose, bz - half_depth(*back) - tail);
    float hi = std::min(fz + half_depth(*front) - nose, bz + half_depth(*back) - tail);
    if (auto* wall = rt.find(level + "/Obstacles/Wall")) {
        Vec3 off = wall->position() - spot->position();
        float along = dot(off, spot->forward()), across = dot(off, spot->right());
        Vec3 size = wall->rotation().rotate(wall->get<engine::BoxCollider>()->size());
        if (std::fabs(across) < std::fabs(dot(size, spot->right())) / 2) {
            float clear = std::fabs(dot(size, spot->forward())) / 2 + half_depth(car) + 0.1f;
            if (along > 0) hi = std::min(hi, along - clear);
            if (along < 0) lo = std::max(lo, along + clear);
        }
    }
    return (lo + hi) / 2;
}

// A stretch of a route driven in one gear: the points the rear axle passes, and whether the
// driver may go fast there (lines) or crawls (arcs).
struct Stretch {
    int gear = 1;
    std::vector<Vec3> points;
    std::vector<bool> fast;
};

// Draws a route for the rear axle, from a pose, stretch by stretch.
class Pen {
  public:
    Pen(Vec3 at, float heading) : at_(at), heading_(heading) {}
    void gear(int g) {
        if (!route.empty() && route.back().gear == g) return;
        route.push_back({g, {at_}, {true}});
    }
    void line_to(Vec3 to) {
        Vec3 d = to - at_;
        float len = std::sqrt(dot(d, d));
        for (float s = kStep; s < len; s += kStep) put(at_ + d * (s / len), true);
        at_ = to;
        put(at_, true);
    }
    // A circle of `radius`, turning `angle` radians, the wheels to one side (+1 right).
    void arc(int side, float angle, float radius) {
        const float g = static_cast<float>(route.back().gear);
        const int n = static_cast<int>(std::ceil(angle * radius / kStep));
        const float turn = g * static_cast<float>(side) * angle / static_cast<float>(n);
        const float chord = 2 * radius * std::sin(angle / static_cast<float>(n) / 2);
        for (int i = 0; i < n; ++i) {
            float mid = heading_ + turn / 2;
            at_ = at_ + Vec3{std::sin(mid), 0, std::cos(mid)} * (chord * g);
            heading_ += turn;
            put(at_, false);
        }
    }
    // Onto a lane along z at `x`, straight for a while before reaching `z` on it.
    void lane_to(float x, float z, float run) {
        float from = at_.z;
        line_to({x, 0, z - std::min(run, (z - from) * 0.6f)});
        line_to({x, 0, z});
    }
    std::vector<Stretch> route;

  private:
    static constexpr float kStep = 0.05f;
    void put(Vec3 p, bool fast) {
        Vec3 d = p - route.back().points.back();
        if (dot(d, d) < 1e-4f) return;  // a point on top of the last one
        route.back().points.push_back(p);
        route.back().fast.push_back(fast);
    }
    Vec3 at_;
    float heading_;
};

// A driver on the arrow keys alone.
class Driver {
  public:
    Driver(engine::Runtime& rt, engine::SceneObject& car, Vec3 origin,
           const engine::SceneObject& obstacles)
        : rt_(rt),
          car_(car),
          vc_(*car.get<VehicleController>()),
          origin_(origin),
          obstacles_(obstacles) {
        sdk::VehicleSpec s = vc_.spec();
        rear_ = -s.wheelY[sdk::kRearLeft];
        wheelbase_ = s.wheelY[sdk::kFrontLeft] - s.wheelY[sdk::kRearLeft];
        half_length_ = car.get<engine::BoxCollider>()->size().z / 2;
    }

    // In the lot's frame.
    Vec3 centre() const { return car_.position() - origin_; }
    Vec3 rear_axle() const { return centre() - car_.forward() * rear_; }
    float rear() const { return rear_; }
    // From the rear axle to the tail.
    float overhang() const { return half_length_ - rear_; }
    // Radians from +z towards +x.
    float heading() const { return std::atan2(car_.forward().x, car_.forward().z); }
    // The tightest circle (at the rear axle) the vehicle turns at `v` m/s.
    float radius(float v) const { return wheelbase_ / std::tan(sdk::steer_limit(vc_.spec(), v)); }
    // What the car ran into, and where it was then.
    const std::string& hits() const { return hits_; }
    std::string where() const {
        Vec3 c = centre();
        return " (at " + std::to_string(c.x) + ", " + std::to_string(c.z) + ", heading " +
               std::to_string(heading() * 180 / kPi) + ")";
    }

    // Follows a stretch to its end and stops there. False if it never got there.
    bool follow(const Stretch& s, float top, float look) {
        const auto& p = s.points;
        if (p.size() < 2) return true;
        size_t near = 0;
        bool rolling = false;
        for (int f = 0; f < 8000; ++f) {
            // The level froze the car: parked long enough on the way, or failed.
            if (car_.get<engine::Rigidbody>()->is_kinematic()) return release(), true;
            Vec3 ra = rear_axle();
            // The nearest point, searched forward from the last one.
            for (size_t i = near; i < p.size() && i < near + 200; ++i)
                if (dist(p[i], ra) < dist(p[near], ra)) near = i;
            float left = static_cast<float>(p.size() - 1 - near) * 0.05f;
            if (near + 1 == p.size()) {
                Vec3 last = p.back() - p[p.size() - 2];
                left = dot(p.back() - ra, last) / std::sqrt(dot(last, last));
            }
            float v = speed() * static_cast<float>(s.gear);
            if (std::fabs(left) < 0.03f && std::fabs(v) < 0.05f) return release(), true;
            // Fast on lines, crawling on arcs and a little before them.
            float wished = top;
            for (size_t i = near; i < p.size() && i < near + 60; ++i)
                if (!s.fast[i]) wished = kCrawl;
            wished = std::clamp(std::sqrt(std::max(left, 0.f) * 2.f) * 0.8f, 0.f, wished);
            pedals(s.gear, wished, left <= 0.03f);
            // Steer for the point `look` ahead along the route (beyond its end, straight on).
            size_t ahead = std::min(p.size() - 1, near + static_cast<size_t>(look / 0.05f));
            Vec3 aim = p[ahead];
            if (near + static_cast<size_t>(look / 0.05f) >= p.size()) {
                Vec3 last = p.back() - p[p.size() - 2];
                aim = p.back() + last * ((look - static_cast<float>(p.size() - 1 - near) * 0.05f) /
                                         std::sqrt(dot(last, last)));
            }
            Vec3 t = aim - ra;
            Vec3 way = car_.forward() * static_cast<float>(s.gear);
            float a = std::atan2(dot(t, car_.right()), dot(t, way));
            float wheel = std::atan(2 * wheelbase_ * std::sin(a) / std::max(dist(aim, ra), 0.5f));
            steer_to(wheel);
            // From a standstill the wheels turn to the first bend before the car moves.
            rolling = rolling || std::fabs(wheel - vc_.state().steer) < 0.05f ||
                      std::fabs(vc_.state().steer) >= steer_limit(vc_.spec(), 0) - 0.01f;
            if (!rolling) wish_[0] = wish_[1] = false;
            step();
        }
        return release(), false;
    }

    // Hands off the keys for a while.
    void settle(int frames) {
        release();
        for (int i = 0; i < frames; ++i) step();
    }

  private:
    static float dist(Vec3 a, Vec3 b) { return std::sqrt(dot(a - b, a - b)); }
    // Metres per second along the chassis, negative backwards.
    float speed() const { return vc_.forward_speed() / 3.6f; }

    void pedals(int gear, float wished, bool stopping) {
        float v = speed() * static_cast<float>(gear);
        bool gas = !stopping && v < wished - 0.15f;
        bool brake = v > wished + 0.15f || (stopping && v > 0.05f);
        // Forward, Up is the gas and Down the brake; in reverse the other way round.
        wish_[0] = gear > 0 ? gas : brake;
        wish_[1] = gear > 0 ? brake : gas;
    }

    // The wheels turn towards full lock while a key is held and back to straight without:
    // held or let go each frame, they hover round the wished angle.
    void steer_to(float wished) {
        float now = vc_.state().steer;
        bool right = false, left = false;
        if (wished - now > 0.03f)
            right = true;
        else if (wished - now < -0.03f)
            left = true;
        else if (std::fabs(wished) > 0.03f)
            (wished > 0 ? right : left) = std::fabs(now) < std::fabs(wished);
        wish_[2] = left, wish_[3] = right;
    }

    // A key goes down or up only between frames.
    void step() {
        static const char* const names[4] = {"Up", "Down", "Left", "Right"};
        for (int i = 0; i < 4; ++i) {
            if (wish_[i] == held_[i]) continue;
            wish_[i] ? rt_.input().queue_down(names[i]) : rt_.input().queue_up(names[i]);
            held_[i] = wish_[i];
        }
        rt_.run_frame(kDt);
        for (const auto& o : obstacles_.children()) {
            auto* item = o->get<CollisionItem>();
            bool hit = item && item->CanCollid;
            if (hit && !hit_[o.get()]) hits_ += " hit " + o->name + where();
            hit_[o.get()] = hit;
        }
    }
    void release() { std::fill(std::begin(wish_), std::end(wish_), false); }

    engine::Runtime& rt_;
    engine::SceneObject& car_;
    VehicleController& vc_;
    Vec3 origin_;
    float rear_ = 0, wheelbase_ = 0, half_length_ = 0;
    bool held_[4] = {false, false, false, false};
    bool wish_[4] = {false, false, false, false};
    const engine::SceneObject& obstacles_;
    std::map<const engine::SceneObject*, bool> hit_;
    std::string hits_;
};

// A level's route for the rear axle, ending in line with the spot's axis with the car's
// centre at `target` along it. `behind`: where the car parked behind the spot ends.
std::vector<Stretch> plan(const Driver& d, const LevelRoute& r, const engine::SceneObject& spot,
                          float target, float k, float behind) {
    const Vec3 axis = spot.forward();
    const Vec3 end = axis * (target - d.rear());
    const float R = d.radius(kCrawl) * kArcMargin;
    const float at = r.at * k;
    Pen pen(d.rear_axle(), d.heading());
    switch (r.route) {
        case Route::Straight:
            // Nose first if the spot's middle lies ahead, tail first if behind.
            pen.gear(dot(end - d.rear_axle(), axis) >= 0 ? 1 : -1);
            break;
        case Route::Parallel: {
            // Two equal arcs, each half of the sideways step, end in line with the row, as
            // deep in the gap as the car behind allows; then forward to the spot's middle.
            float theta = std::acos(1 + at / (2 * R));
            float deep = std::min(end.z, behind + 0.4f + d.overhang());
            pen.gear(1);
            pen.lane_to(at, deep + 2 * R * std::sin(theta), 2 * R);
            pen.gear(-1);
            pen.arc(1, theta, R);
            pen.arc(-1, theta, R);
            pen.gear(1);
            break;
        }
        case Route::TurnIn:
            pen.gear(1);
            pen.lane_to(at - R, -R, 2 * R);
            pen.arc(1, kPi / 2, R);
            break;
        case Route::ReverseTurn:
            pen.gear(1);
            pen.lane_to(at - R, R, 2 * R);
            pen.gear(-1);
            pen.arc(1, kPi / 2, R);
            break;
    }
    pen.line_to(end);
    return pen.route;
}

class DriveLevels : public ::testing::TestWithParam<int> {};

TEST_P(DriveLevels, EveryLevelParksWithThreeStarsByKeysAlone) {
    const int vehicle = GetParam();
    for (const LevelRoute& r : kRoutes) {
        const int level = r.level;
        SCOPED_TRACE("level " + std::to_string(level));
        auto game = shipped::runtime();
        engine::Runtime& rt = *game;
        rt.store().set_int("TruckLevelNum", kLevels);
        rt.store().set_int("TruckID", vehicle);
        rt.store().set_int("TruckLevelID", level);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("gorev", errors)) << errors;
        const std::string at = "Levels/Level" + std::to_string(level);
        rt.run_frame(kDt);
        engine::SceneObject* car = rt.find_with_tag("Player");
        ASSERT_NE(car, nullptr);
        auto* vc = car->get<VehicleController>();
        ASSERT_NE(vc, nullptr);
        // The controller knows its wheels once it has started.
        for (int i = 0; i < 5 && !vc->started(); ++i) rt.run_frame(kDt);
        ASSERT_TRUE(vc->started());
        engine::SceneObject* spot = rt.find(at + "/Spot");
        auto* fit = spot->get<ParkingLotFit>();
        const float k = fit ? fit->scale : 1.f;
        const Vec3 start = car->position();

        Driver d(rt, *car, spot->position(), *rt.find(at + "/Obstacles"));
        const float top = 2.5f * std::sqrt(k);
        const float look = std::max(2.f, d.radius(kCrawl) * 0.4f);
        bool arrived = true;
        float behind = 0;
        if (auto* c = rt.find(at + "/Obstacles/CarLeft"); c && r.route == Route::Parallel)
            behind = dot(c->position() - spot->position(), spot->forward()) + half_depth(*c);
        for (const Stretch& s : plan(d, r, *spot, parking_target(rt, at, *car), k, behind)) {
            arrived = d.follow(s, top, look);
            if (!arrived) break;
        }
        EXPECT_TRUE(arrived) << "stuck" << d.where();
        d.settle(250);

        auto* manager = rt.find(at + "/Manager")->get<ParkingManager>();
        if (r.route == Route::Straight) {
            Vec3 off = car->position() - start;
            EXPECT_NEAR(dot(off, spot->right()), 0, 0.05f) << "drove straight";
        }
        EXPECT_EQ(manager->CollisionCount, 0) << d.hits();
        EXPECT_TRUE(manager->FinisheD) << d.where();
        EXPECT_EQ(rt.store().get_int("Star" + std::to_string(level)), 3);
        EXPECT_TRUE(rt.find(at + "/UI/Finish")->active_in_hierarchy());
    }
}

INSTANTIATE_TEST_SUITE_P(GarageVehicles, DriveLevels, ::testing::Range(0, 10));

}  // namespace
