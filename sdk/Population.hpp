// The pedestrian and traffic population of the city: walkers on walk paths, standing crowds,
// bicycle riders and traffic cars on lanes, and spawn points that refill the streets. The
// game's junctions steer them through the small CrossingSide interface below and the
// inside-junction / red-light flags the population components carry.
//
// This header holds what is shared by all of them: the interface a junction side offers, the
// per-runtime registry (sides to look up, rule breaches to report), and the helpers that find
// a population component above a collider.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "sdk/PopulationCells.hpp"

namespace engine {
class Collider;
}
class LaneFollower;

namespace sdk {

class JunctionZone;
class Population;

// What a side allows now, as plain values (see CrossingSide::permits).
struct SidePermits {
    bool cars_forward = false;
    bool cars_turn = false;
    bool people = false;
};

// Where the sides of a runtime publish their permissions: all of them together, a few bytes
// each, so that readers waiting at their stop lines and kerbs read a value that stays in the
// cache instead of a side each. Lives as long as the population or any side that uses it.
class PermitPool {
  public:
    SidePermits* take();
    void give(SidePermits* p);

  private:
    std::deque<SidePermits> slots_;  // stay where they are as the pool grows
    std::vector<SidePermits*> free_;
};

// What one approach of a light-controlled junction tells the population.
class CrossingSide {
  public:
    CrossingSide() = default;
    CrossingSide(const CrossingSide&) = delete;
    CrossingSide& operator=(const CrossingSide&) = delete;
    virtual ~CrossingSide();
    virtual bool cars_forward_allowed() const = 0;
    virtual bool cars_turn_allowed() const = 0;
    virtual bool people_allowed() const = 0;
    virtual bool blinking() const = 0;
    virtual int people_on_crosswalk() const = 0;
    // Where the side sits (walkers look for the nearest one).
    virtual engine::Vec3 side_position() const = 0;
    // The object whose world position side_position() is, where there is one: the population
    // then reads the place from the object itself, which it can ask the memory for ahead.
    virtual const engine::SceneObject* placed_on() const { return nullptr; }

    // The three permissions as the side last published them, nullptr when it publishes none
    // (then ask it). A reader may keep the pointer for as long as the side lives.
    const SidePermits* permits() const { return permits_; }

  protected:
    // Publishes the permissions: a side that does so must do it again on every change of one
    // of them (cars_forward_allowed, cars_turn_allowed, people_allowed).
    void publish(Population& population, SidePermits now);
    // The same once published; nothing before.
    void republish(SidePermits now) {
        if (permits_) *permits_ = now;
    }

  private:
    std::shared_ptr<PermitPool> permit_pool_;
    SidePermits* permits_ = nullptr;
};

// The CrossingSide interface of the first component on the object that offers one.
CrossingSide* crossing_side_on(const engine::SceneObject* object);

// A request for one new walker, queued at a spawn point.
struct SpawnRequest {
    virtual ~SpawnRequest() = default;
};

// One breach of the traffic rules, as the population saw it.
struct Violation {
    double time = 0;
    std::string who;   // path of the car or walker
    std::string what;  // "entered the junction against its light", ...
};

// Per-runtime bookkeeping of the population. Created on first use.
class Population {
  public:
    static Population& of(engine::Runtime& rt);

    void add_side(CrossingSide* side);
    void remove_side(CrossingSide* side);
    // The nearest side within max_distance of the point, or nullptr; of equally near sides the
    // one added last. Side positions are read once a frame (sides stand still).
    CrossingSide* nearest_side(engine::Vec3 point, float max_distance) const;
    // Rises whenever a side is added or removed or one was seen to move: until then the
    // nearest side to a point stays what it was.
    std::uint64_t sides_version() const;

    // Vehicles on the roads, for keeping distances.
    void add_vehicle(engine::Component* v);
    void remove_vehicle(engine::Component* v);
    const std::vector<engine::Component*>& vehicles() const { return vehicles_; }
    // Every vehicle closer than `reach` to the point in the ground plane, and maybe a few
    // more. Valid until the next call. Vehicle positions are read again once a frame; a
    // vehicle that moves itself during the frame says so with vehicle_moved.
    //
    // The player's cars are among them too, each by its collider: every active object tagged
    // "Player" with an enabled collider, looked up and placed once a frame (and again when
    // one of them has gone since).
    std::span<engine::Component* const> vehicles_near(engine::Vec3 point, float reach) const;
    void vehicle_moved(engine::Component* v);

    // The same look for the traffic itself: visit(vehicle, follower, at, heading) for each of
    // those vehicles, with the lane follower it is, where it stands and the way it drives as
    // the population last saw them (the look then reads nothing of the vehicle itself); for a
    // player's car the follower is nullptr, and where it stands is read from its object.
    template <class Visit>
    void each_vehicle_near(engine::Vec3 point, float reach, Visit&& visit) const;
    // As vehicle_moved, for a vehicle that keeps `slot` for the population between calls
    // (any value at first; it is set here). A lane follower says so whenever it moved or
    // turned.
    void vehicle_moved(engine::Component* v, std::size_t& slot);
    // Where a vehicle's frame step reads memory (its object's place first, then its lane and the
    // lane's lists, the side it last asked), as it read it in its last step: the vehicle listed
    // before it asks the memory for those ahead, since the vehicles' frame steps run in about the
    // order of their list. Only addresses; nothing is read through them. nullptr when v is not
    // listed; `slot` as for vehicle_moved.
    using ReadsAhead = std::array<const void*, 8>;
    ReadsAhead* reads_of(engine::Component* v, std::size_t& slot);
    // Asks the memory for what the vehicle listed after that slot reads.
    void fetch_next_vehicle(std::size_t slot) const;

    // Rule checks made at the moment a car passes its stop line or a walker leaves the curb.
    void record(Violation v);
    const std::vector<Violation>& violations() const { return violations_; }
    // Watchers of the two moments the rules are about (tests hang their checks here).
    std::function<void(engine::SceneObject& vehicle, const CrossingSide& side, bool turning)>
        on_junction_entry;
    std::function<void(engine::SceneObject& walker, const CrossingSide* side)> on_crossing_start;
    int junction_entries = 0;  // cars and riders that passed a stop line
    int stops = 0;             // times a car or rider waited at a stop line
    int crossings = 0;         // walkers that stepped onto a crosswalk
    int curb_waits = 0;        // times a walker waited at a curb

  private:
    friend class CrossingSide;
    friend class JunctionZone;
    std::shared_ptr<PermitPool> permit_pool_ = std::make_shared<PermitPool>();
    // The junction zones with someone inside, each knowing its place here.
    void zone_busy(JunctionZone* zone);
    void zone_idle(JunctionZone* zone);
    // The marks of standing in a zone, for the physics step run last, once.
    void mark_zones();
    std::vector<JunctionZone*> busy_zones_;
    std::uint64_t zone_step_ = 0;  // physics steps begun so far
    bool zone_marks_due_ = false;

    // Frames run so far by the runtime this belongs to (-1 without one: then nothing is
    // kept from one look to the next).
    std::int64_t frame() const;
    void refresh_sides() const;
    void refresh_vehicles() const;
    void place_vehicle(std::size_t i) const;
    // Where v is in vehicles_, looked for from the hint on (vehicles only move down, when one
    // before them goes); vehicles_.size() when it is not there.
    std::size_t vehicle_index(const engine::Component* v, std::size_t hint) const;
    void refresh_players() const;
    bool players_gone() const;

    engine::Runtime* runtime_ = nullptr;
    std::vector<CrossingSide*> sides_;
    // Beside sides_: the object each side stands on, where it says, and that object's parent
    // as of side_links_generation_ (a parent changes only with the hierarchy), so that both
    // are asked for ahead at once.
    struct SideLink {
        const engine::SceneObject* object = nullptr;
        const engine::SceneObject* parent = nullptr;
    };
    mutable std::vector<SideLink> side_links_;
    mutable std::uint64_t side_links_generation_ = ~std::uint64_t{0};
    std::vector<engine::Component*> vehicles_;
    std::vector<Violation> violations_;

    // Side positions as of this frame, and the sides by cell (as indexes into sides_).
    mutable std::vector<engine::Vec3> side_positions_;
    mutable GroundCells<int> side_cells_{16};
    mutable bool sides_unsettled_ = false;  // a side position is not finite: look at all
    mutable bool sides_dirty_ = true;
    mutable std::int64_t sides_frame_ = -1;
    mutable std::uint64_t sides_version_ = 1;
    mutable std::vector<int> side_candidates_;

    // A vehicle as listed in a cell: with the lane follower it is, so that a look around
    // need not ask each vehicle what it is.
    struct Listed {
        engine::Component* vehicle;
        const LaneFollower* follower;
        engine::Vec3 at;       // a lane follower's place and heading when it was placed
        engine::Vec3 heading;  // or moved last
        bool operator==(const Listed& o) const { return vehicle == o.vehicle; }
    };
    Listed listed(std::size_t i) const;
    // Beside vehicles_: the cell each is listed in (kUnplaced before its first look), and the
    // lane follower it is.
    static constexpr std::uint64_t kUnplaced = GroundCells<Listed>::kNoCell - 1;
    struct VehicleEntry {
        std::uint64_t cell = kUnplaced;
        const LaneFollower* follower = nullptr;
        engine::Vec3 at, heading;  // as listed in the cell
        ReadsAhead reads{};
    };
    // A car looks about 15 m around itself: cells of 16 m make that at most three by three.
    mutable GroundCells<Listed> vehicle_cells_{16};
    mutable std::vector<VehicleEntry> vehicle_entries_;
    mutable bool vehicles_dirty_ = true;
    mutable std::int64_t vehicles_frame_ = -1;
    mutable std::vector<engine::Component*> vehicle_candidates_;

    // The player's cars listed in vehicle_cells_ this frame, by collider, and where. Weak
    // handles tell when one went: a scene can be replaced between two frames.
    struct PlacedPlayer {
        engine::Ref<engine::Collider> collider;
        engine::Component* listed;
        std::uint64_t cell;
    };
    mutable std::vector<PlacedPlayer> players_;
    mutable std::int64_t players_frame_ = -1;
    mutable std::vector<engine::Component*> all_vehicles_;  // vehicles_ and the players'
};

// Asks the memory for the whole of an object ahead of reading it. The population's
// walkers, cars and sides lie all over memory: asking for a few at once and then reading
// them waits about as long as for one.
inline void fetch_ahead(const void* p, std::size_t size) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

// Asks for the cache lines of [p, p + size) when the range is at most two lines long.
inline void fetch_range(const void* p, std::size_t size) {
    const char* c = static_cast<const char*>(p);
    __builtin_prefetch(c);
    __builtin_prefetch(c + size - 1);
}

template <class Visit>
void Population::each_vehicle_near(engine::Vec3 point, float reach, Visit&& visit) const {
    refresh_vehicles();
    refresh_players();
    auto each = [&visit](const Listed& l) {
        if (l.follower)
            visit(l.vehicle, l.follower, l.at, l.heading);
        else
            visit(l.vehicle, l.follower, l.vehicle->object().position(), engine::Vec3{});
    };
    if (vehicle_cells_.around(point, reach, each)) return;
    for (std::size_t i = 0; i < vehicles_.size(); ++i) each(listed(i));
    for (const PlacedPlayer& p : players_) each({p.listed, nullptr, {}, {}});
}

// The first component of type T on the object or its nearest ancestor that has one.
template <class T>
T* find_up(engine::SceneObject* o) {
    for (; o; o = o->parent())
        if (auto* t = o->get<T>()) return t;
    return nullptr;
}

// The junction area's work: a traffic car ("Car") or bicycle rider ("Bcycle") found above the
// other collider gets its inside-junction flag set to `inside`.
void mark_inside_junction(const engine::Contact& contact, bool inside);

// Animation states of walkers (also the state names played on their animators).
inline constexpr const char* kIdle = "idle";
inline constexpr const char* kWalk = "walk";
inline constexpr const char* kRun = "run";

}  // namespace sdk
