// Vehicles of the population package: lanes, and the traffic cars and bicycle riders that
// drive along them and stop at the stop lines of light-controlled junctions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "sdk/Population.hpp"

class LaneFollower;

// A lane: world points in driving order, a closed loop unless `loop` is false (then vehicles
// at its end start again at its first point). Stop lines sit on points: stops[i] is a point
// index, stopSides[i] the junction side that governs it and stopTurning[i] whether vehicles
// turn at that junction (they then need the arrow instead of the straight green).
class TrafficLane : public engine::Component {
  public:
    std::vector<engine::Vec3> points;
    bool loop = true;
    std::vector<int> stops;
    std::vector<engine::ObjectRef> stopSides;
    std::vector<bool> stopTurning;

    int size() const { return static_cast<int>(points.size()); }
    // Index into stops of the stop line on that point, or -1.
    int stop_at(int point) const;
    // The junction side that governs the stop line stops[stop], or nullptr.
    sdk::CrossingSide* side_of(int stop) const;
    // The same, for a caller that has the runtime's hierarchy generation at hand.
    sdk::CrossingSide* side_of(int stop, std::uint64_t generation) const;
    // Distance along the lane from its first point to a point.
    float length_to(int point) const;
    float total_length() const;

    static void describe(engine::Schema<TrafficLane>& s);

  private:
    friend class LaneFollower;  // tells the population where a car reads its lane
    void measure() const;
    // The side found on each stop line's object at that hierarchy generation: it changes
    // only when components come or go, or the stop line is given another object.
    struct FoundSide {
        const engine::SceneObject* object = nullptr;
        sdk::CrossingSide* side = nullptr;
        const sdk::SidePermits* permits = nullptr;  // the side's, once it published them
    };
    // The side of stops[stop] as found at that generation, or nullptr when the stop has none.
    const FoundSide* found_side(int stop, std::uint64_t generation) const;
    mutable std::vector<FoundSide> sides_;
    mutable std::uint64_t sides_generation_ = ~std::uint64_t{0};
    mutable std::vector<float> lengths_;          // cumulative: lengths_[i] = length_to(i)
    mutable std::vector<engine::Vec3> measured_;  // the points lengths_ was made from
};

// Something that drives along a lane, keeps its distance to the vehicles in front of it and
// waits at stop lines until its driving decision lets it into the junction.
//
// Lanes share roads, so "in front" means any vehicle ahead on any lane, the player's car
// included, except one coming the other way: two lanes that run against each other along one
// line would otherwise hold each other's cars nose to nose for good.
//
// Speed changes by at most `acceleration` or `braking` per second. The vehicle plans its
// stops at that braking rate (at a stop line it may not pass, and minGap behind the vehicle
// ahead), so it still stops before the line. When a light starts to blink too late to stop
// there at that rate, the vehicle goes on through while its movement is still allowed.
class LaneFollower : public engine::Component {
  public:
    engine::Ref<TrafficLane> lane;
    int pointIndex = 0;  // the lane point it drives towards
    float maxSpeed = 8;
    float minGap = 7;  // distance kept to the vehicle ahead, centre to centre
    float currentSpeed = 0;
    bool insideJunction = false;
    bool waitingAtStop = false;
    float acceleration = 3;  // m/s per second, speeding up
    float braking = 6;       // m/s per second, slowing down

    // The direction it drives in, in the ground plane; zero before it has moved.
    engine::Vec3 heading() const { return heading_; }

    void on_start() override;
    void on_enable() override;
    void on_disable() override;
    void on_frame() override;

  protected:
    // Whether the vehicle may pass the stop line governed by the side. Asked only while the
    // side allows the movement (it never may otherwise).
    virtual bool may_enter(const sdk::CrossingSide& side, bool turning) const = 0;
    template <class T>
    static void describe_follower(engine::Schema<T>& s);

  private:
    // Distance to the nearest vehicle ahead in the lane's width, or a large value.
    float distance_ahead(engine::Vec3 heading, float reach) const;
    // How far it may still drive before it must stand: up to minGap behind the vehicle ahead
    // and up to the next stop line it may not pass.
    float room_ahead(engine::Vec3 here, engine::Vec3 heading);
    // Whether the stop line on that point keeps it out, as it looks from this far away.
    bool held_at(int point, float distance);
    float stopping_distance(float speed) const;
    sdk::Population& population() const;
    mutable sdk::Population* population_ = nullptr;
    // The runtime, kept here: asking the object for it reads a line of the object that the
    // frame step touches for nothing else.
    engine::Runtime& rt() {
        if (!rt_) rt_ = &runtime();
        return *rt_;
    }
    engine::Runtime* rt_ = nullptr;
    // The lane as `lane` names it, asked of the reference again only when the hierarchy
    // changed (every destruction changes it) or the reference names another lane.
    TrafficLane* current_lane();
    TrafficLane* lane_named_ = nullptr;
    TrafficLane* lane_live_ = nullptr;
    std::uint64_t lane_generation_ = ~std::uint64_t{0};
    std::size_t vehicle_slot_ = 0;     // its place in the population's list, a hint
    const void* side_read_ = nullptr;  // the side it last asked whether it may enter
    // Tells the population what this frame step reads, and asks for what the next reads.
    void note_reads(const TrafficLane* l);
    engine::Vec3 heading_;
    int committedPoint_ = -1;  // the stop point it could no longer stop before
    void move_to(engine::Vec3 position);
    // Turns the vehicle to drive along the direction, in the ground plane.
    void face(engine::Vec3 direction);
    float facing_ = 1000;  // yaw last set, degrees; none yet
    bool pass_stop_line(int stop);
    // Whether the side lets the movement through, read from its published permissions where
    // it has them (without asking the side itself).
    static bool allowed_by(const TrafficLane::FoundSide& found, bool turning);
};

// A car of the traffic: at a stop line it goes only when the side allows its movement
// (ForwardMoveState going straight, ArrowMoveState turning), the side is not blinking and no
// pedestrian is on the side's crosswalk.
class TrafficCar : public LaneFollower {
  public:
    static void describe(engine::Schema<TrafficCar>& s);

  protected:
    bool may_enter(const sdk::CrossingSide& side, bool turning) const override;
};

// A bicycle rider: follows its lane and stops at stop lines by the same rules as a car.
class BicycleRider : public LaneFollower {
  public:
    static void describe(engine::Schema<BicycleRider>& s);

  protected:
    bool may_enter(const sdk::CrossingSide& side, bool turning) const override;
};

template <class T>
void LaneFollower::describe_follower(engine::Schema<T>& s) {
    s.template field<engine::Ref<TrafficLane>>("lane", &LaneFollower::lane)
        .template field<int>("pointIndex", &LaneFollower::pointIndex)
        .template field<float>("maxSpeed", &LaneFollower::maxSpeed)
        .template field<float>("minGap", &LaneFollower::minGap)
        .template field<float>("currentSpeed", &LaneFollower::currentSpeed)
        .template field<bool>("insideJunction", &LaneFollower::insideJunction)
        .template field<bool>("waitingAtStop", &LaneFollower::waitingAtStop)
        .template field<float>("acceleration", &LaneFollower::acceleration)
        .template field<float>("braking", &LaneFollower::braking);
}
