#include "sdk/TrafficVehicles.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.hpp"

// --- TrafficLane ---------------------------------------------------------------------------

int TrafficLane::stop_at(int point) const {
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == point) return static_cast<int>(i);
    return -1;
}

sdk::CrossingSide* TrafficLane::side_of(int stop) const {
    return side_of(stop, object().runtime().hierarchy_generation());
}

sdk::CrossingSide* TrafficLane::side_of(int stop, std::uint64_t generation) const {
    const FoundSide* found = found_side(stop, generation);
    return found ? found->side : nullptr;
}

const TrafficLane::FoundSide* TrafficLane::found_side(int stop, std::uint64_t generation) const {
    if (stop < 0 || stop >= static_cast<int>(stopSides.size())) return nullptr;
    if (generation != sides_generation_ || sides_.size() != stopSides.size()) {
        sides_.assign(stopSides.size(), {});
        sides_generation_ = generation;
    }
    // Within one generation nothing was destroyed: the object found before, still named,
    // still lives, and so does its side.
    FoundSide& found = sides_[stop];
    if (const engine::SceneObject* named = stopSides[stop].unchecked();
        !named || named != found.object) {
        const engine::SceneObject* object = stopSides[stop].get();
        found.object = object;
        found.side = sdk::crossing_side_on(object);
        found.permits = nullptr;
    }
    if (found.side && !found.permits) found.permits = found.side->permits();
    return &found;
}

void TrafficLane::measure() const {
    if (measured_ == points && lengths_.size() == points.size()) return;
    measured_ = points;
    lengths_.assign(points.size(), 0);
    for (std::size_t i = 1; i < points.size(); ++i)
        lengths_[i] = lengths_[i - 1] + engine::distance(points[i - 1], points[i]);
}

float TrafficLane::length_to(int point) const {
    measure();
    if (point < 0 || point >= size()) return 0;
    return lengths_[point];
}

float TrafficLane::total_length() const {
    measure();
    if (points.empty()) return 0;
    float l = lengths_.back();
    if (loop) l += engine::distance(points.back(), points.front());
    return l;
}

void TrafficLane::describe(engine::Schema<TrafficLane>& s) {
    s.field("points", &TrafficLane::points)
        .field("loop", &TrafficLane::loop)
        .field("stops", &TrafficLane::stops)
        .field("stopSides", &TrafficLane::stopSides)
        .field("stopTurning", &TrafficLane::stopTurning);
}
CURBSIDE_COMPONENT(TrafficLane)

// --- LaneFollower --------------------------------------------------------------------------

sdk::Population& LaneFollower::population() const {
    // A runtime's population, once made, stays for as long as its components.
    if (!population_) population_ = &sdk::Population::of(runtime());
    return *population_;
}

TrafficLane* LaneFollower::current_lane() {
    std::uint64_t generation = rt().hierarchy_generation();
    TrafficLane* named = lane.unchecked();
    if (generation != lane_generation_ || named != lane_named_) {
        lane_named_ = named;
        lane_live_ = lane.get();
        lane_generation_ = generation;
    }
    return lane_live_;
}

void LaneFollower::note_reads(const TrafficLane* l) {
    auto& population = this->population();
    population.fetch_next_vehicle(vehicle_slot_);
    sdk::Population::ReadsAhead* reads = population.reads_of(this, vehicle_slot_);
    if (!reads) return;
    if (!l) {
        *reads = {&object().local_position()};
        return;
    }
    *reads = {&object(),       &l->points,          &l->stopTurning,  l->points.data(),
              l->stops.data(), l->stopSides.data(), l->sides_.data(), side_read_};
}

void LaneFollower::on_enable() { population().add_vehicle(this); }

void LaneFollower::on_disable() {
    population().remove_vehicle(this);
    currentSpeed = 0;
}

void LaneFollower::on_start() {
    if (TrafficLane* l = current_lane(); l && l->size() > 0)
        pointIndex = std::clamp(pointIndex, 0, l->size() - 1);
}

void LaneFollower::face(engine::Vec3 direction) {
    float yaw = std::atan2(direction.x, direction.z) * 180 / 3.14159265f;
    if (std::fabs(yaw - facing_) < 0.01f) return;
    facing_ = yaw;
    object().set_rotation(engine::Quat::from_euler({0, yaw, 0}));
}

void LaneFollower::move_to(engine::Vec3 position) {
    object().set_position(position);
    // The vehicles behind look for this one where it is now, later in this same frame.
    population().vehicle_moved(this, vehicle_slot_);
}

namespace {
// Half the width of a lane: vehicles further to the side are on another lane.
constexpr float kLaneHalfWidth = 1.5f;
// Headings further apart than this (about 120 degrees) belong to oncoming traffic.
constexpr float kOncoming = -0.5f;
constexpr float kFar = 1e9f;
}  // namespace

float LaneFollower::stopping_distance(float speed) const {
    return braking > 0 ? speed * speed / (2 * braking) : 0;
}

float LaneFollower::distance_ahead(engine::Vec3 heading, float reach) const {
    engine::Vec3 here = object().position();
    float nearest = kFar;
    population().each_vehicle_near(here, reach,
                                   [&](const engine::Component* v, const LaneFollower* other,
                                       engine::Vec3 at, engine::Vec3 other_heading) {
                                       if (v == this) return;
                                       // Oncoming traffic is no vehicle to keep a distance to; the
                                       // player's car has no lane heading and always counts.
                                       if (other && engine::dot(other_heading, heading) < kOncoming)
                                           return;
                                       engine::Vec3 rel = at - here;
                                       rel.y = 0;
                                       float along = engine::dot(rel, heading);
                                       if (along <= 0 || along >= reach) return;
                                       if ((rel - heading * along).length() < kLaneHalfWidth)
                                           nearest = std::min(nearest, along);
                                   });
    return nearest;
}

bool LaneFollower::allowed_by(const TrafficLane::FoundSide& found, bool turning) {
    if (const sdk::SidePermits* p = found.permits) return turning ? p->cars_turn : p->cars_forward;
    return turning ? found.side->cars_turn_allowed() : found.side->cars_forward_allowed();
}

bool LaneFollower::held_at(int point, float distance) {
    TrafficLane& l = *current_lane();
    int stop = l.stop_at(point);
    if (stop < 0) return false;
    const TrafficLane::FoundSide* found = l.found_side(stop, rt().hierarchy_generation());
    if (!found || !found->side) return false;
    sdk::CrossingSide* side = found->side;
    bool turning = stop < static_cast<int>(l.stopTurning.size()) && l.stopTurning[stop];
    // While the movement is not allowed nothing of the side itself is read.
    bool allowed = allowed_by(*found, turning);
    side_read_ = allowed || !found->permits ? side : nullptr;
    if (allowed && may_enter(*side, turning)) return false;
    if (committedPoint_ == point) return false;
    // Too close to stop at the braking rate when the light began to blink: go on through
    // while the movement is still allowed and nobody is on the crosswalk.
    if (allowed && side->people_on_crosswalk() == 0 &&
        stopping_distance(currentSpeed) > distance + 0.05f) {
        committedPoint_ = point;
        return false;
    }
    return true;
}

float LaneFollower::room_ahead(engine::Vec3 here, engine::Vec3 heading) {
    TrafficLane& l = *current_lane();
    const float look = stopping_distance(std::max(maxSpeed, currentSpeed)) + 1;
    float room = kFar;
    float gap = distance_ahead(heading, minGap + look + kLaneHalfWidth);
    if (gap < kFar) room = gap - minGap;
    // The stop lines within stopping distance, along the lane's points from the next one on.
    engine::Vec3 from = here;
    int point = pointIndex;
    float along = 0;
    for (int seen = 0; seen < l.size(); ++seen) {
        engine::Vec3 p = l.points[point];
        p.y = here.y;
        along += engine::distance(from, p);
        if (along > look || along >= room) break;
        if (held_at(point, along)) return along;
        from = p;
        if (point + 1 >= l.size() && !l.loop) break;
        point = (point + 1) % l.size();
    }
    return room;
}

bool LaneFollower::pass_stop_line(int stop) {
    TrafficLane& l = *current_lane();
    auto& population = this->population();
    const TrafficLane::FoundSide* found = l.found_side(stop, rt().hierarchy_generation());
    if (!found || !found->side) return true;
    sdk::CrossingSide* side = found->side;
    bool turning = stop < static_cast<int>(l.stopTurning.size()) && l.stopTurning[stop];
    bool allowed = allowed_by(*found, turning);
    side_read_ = allowed || !found->permits ? side : nullptr;
    bool committed = committedPoint_ == pointIndex && allowed && side->people_on_crosswalk() == 0;
    committedPoint_ = -1;
    if (!committed && !(allowed && may_enter(*side, turning))) {
        if (!waitingAtStop) ++population.stops;
        return false;
    }
    ++population.junction_entries;
    if (!allowed)
        population.record({time().time, object().path(), "entered the junction against its light"});
    if (population.on_junction_entry) population.on_junction_entry(object(), *side, turning);
    return true;
}

void LaneFollower::on_frame() {
    TrafficLane* l = current_lane();
    note_reads(l);
    if (!l || l->size() < 2) {
        currentSpeed = 0;
        return;
    }
    pointIndex = std::clamp(pointIndex, 0, l->size() - 1);
    if (waitingAtStop) {
        int stop = l->stop_at(pointIndex);
        if (stop >= 0 && !pass_stop_line(stop)) {
            currentSpeed = 0;
            return;
        }
        waitingAtStop = false;
        pointIndex = (pointIndex + 1) % l->size();
    }
    engine::Vec3 here = object().position();
    engine::Vec3 target = l->points[pointIndex];
    target.y = here.y;
    engine::Vec3 to = target - here;
    float d = to.length();
    bool turned = false;
    if (d > 1e-4f) {
        engine::Vec3 was = heading_;
        heading_ = to * (1 / d);
        turned = !(heading_ == was);
        face(to);
    }
    const float dt = rt().time().delta;
    float room = std::max(0.0f, room_ahead(here, heading_));
    // The fastest speed from which it can still stop within the room at its braking rate.
    // At that speed it drives on for this frame and can then still stop at the braking rate:
    // v * dt + v * v / (2 * braking) = room. Along this curve each frame slows by at most
    // braking * dt.
    const float b = std::max(braking, 1e-3f);
    float limit = std::min(maxSpeed, -b * dt + std::sqrt(b * b * dt * dt + 2 * b * room));
    if (limit > currentSpeed)
        currentSpeed = std::min(limit, currentSpeed + acceleration * dt);
    else
        currentSpeed = std::max(limit, currentSpeed - braking * dt);
    // Never past the room, even when something came closer than it can brake for; the last
    // millimetre is closed at once rather than ever more slowly.
    float step = std::min(currentSpeed * dt, room);
    if (room - step < 1e-3f) step = room;
    if (step <= 0) {
        currentSpeed = 0;
        // The vehicles behind see which way it drives from the population's list (a move
        // tells it as well).
        if (turned) population().vehicle_moved(this, vehicle_slot_);
        return;
    }
    if (step < d) {
        move_to(here + to * (step / d));
        return;
    }
    move_to(target);
    if (int stop = l->stop_at(pointIndex); stop >= 0 && !pass_stop_line(stop)) {
        waitingAtStop = true;
        currentSpeed = 0;
        return;
    }
    int next = pointIndex + 1;
    if (next >= l->size()) {
        next = l->loop ? 0 : 1;
        if (!l->loop) move_to(l->points[0]);
    }
    pointIndex = next;
}

// --- TrafficCar and BicycleRider -----------------------------------------------------------

bool TrafficCar::may_enter(const sdk::CrossingSide& side, bool turning) const {
    bool allowed = turning ? side.cars_turn_allowed() : side.cars_forward_allowed();
    return allowed && !side.blinking() && side.people_on_crosswalk() == 0;
}

void TrafficCar::describe(engine::Schema<TrafficCar>& s) { describe_follower(s); }
CURBSIDE_COMPONENT(TrafficCar)

bool BicycleRider::may_enter(const sdk::CrossingSide& side, bool turning) const {
    bool allowed = turning ? side.cars_turn_allowed() : side.cars_forward_allowed();
    return allowed && !side.blinking() && side.people_on_crosswalk() == 0;
}

void BicycleRider::describe(engine::Schema<BicycleRider>& s) { describe_follower(s); }
CURBSIDE_COMPONENT(BicycleRider)
