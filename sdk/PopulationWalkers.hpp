// Pedestrians of the population package: walk paths, the walkers that follow them, standing
// crowds and the spawn points that create replacement walkers.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/Population.hpp"

class SpawnPoint;
class PedestrianWalker;

// A walk path: world points in walking order. `crossings` lists the segments that cross a
// road, each by the index of its first point (segment i runs from point i to point i + 1;
// on a loop the last index closes the loop). Walkers reach these segments through a curb.
class WalkPath : public engine::Component {
  public:
    std::vector<engine::Vec3> points;
    std::vector<int> crossings;
    bool loop = false;  // false: walkers turn back at the ends
    std::vector<engine::Ref<SpawnPoint>> spawnPoints;

    bool is_crossing(int from, int to) const;
    int size() const { return static_cast<int>(points.size()); }
    static void describe(engine::Schema<WalkPath>& s);

    // The walkers on this path now (they keep their spacing to each other).
    const std::vector<PedestrianWalker*>& walkers() const { return walkers_; }

    void on_destroy() override;

  private:
    friend class PedestrianWalker;
    // Where each walker on the path stands and which way it walks, beside walkers_ (same
    // order), so that a walker looking for the one ahead reads this small list instead of
    // every other walker and its object. The positions are read again from the walkers'
    // objects once a frame, when the first of them steps (something else may have moved
    // one since); a walker writes its own entry whenever it moves or turns.
    struct Place {
        engine::Vec3 position;
        engine::Vec3 heading;
    };
    // Once a frame, before the first of its walkers steps: asks the memory for what its
    // walkers read in their steps, reads their positions and, when the points changed, works
    // out the targets again.
    void refresh_places(std::int64_t frame);
    // Where a walker walking towards the point in that direction aims (see
    // PedestrianWalker::target_point). The targets only change with the points: they are
    // worked out for every point and both directions once, not by every walker every frame.
    engine::Vec3 target(int point, int direction) const;
    void work_out_targets();
    sdk::Population& population();

    std::vector<PedestrianWalker*> walkers_;
    std::vector<Place> places_;
    std::int64_t places_frame_ = -1;
    // targets_[2 * i] walking back towards point i, targets_[2 * i + 1] walking forward;
    // worked out from targets_points_ (and targets_loop_).
    std::vector<engine::Vec3> targets_;
    std::vector<engine::Vec3> targets_points_;
    bool targets_loop_ = false;
    sdk::Population* population_ = nullptr;
};

// A walker following a walk path. It stands idle before a crossing while the nearest
// junction side within 25 units forbids crossing, and runs while it is inside a junction
// with its red-light flag set.
//
// Walkers keep to the right of their path by kKeepRight, so two going opposite ways pass
// side by side, and stand still while another walker going their way is less than kSpacing
// ahead of them on the same path: at the curb they wait one behind the other.
class PedestrianWalker : public engine::Component {
    // What a walker reads of itself every frame comes first, right after what the frame loop
    // reads: in a big city every walker is read from memory every frame, and the fewer
    // lines that takes the better.
  public:
    engine::Ref<WalkPath> walkPath;
    int pointIndex = 0;  // the path point it walks towards
    int direction = 1;   // +1 forward along the path, -1 back
    float moveSpeed = 1.4f;
    float runSpeed = 4;
    float currentSpeed = 0;  // this frame's speed
    bool insideJunction = false;
    bool redLight = false;
    bool waitingAtCurb = false;

  private:
    friend class WalkPath;
    // The path it is listed on (its walkers_ and places_), and its index there. The path
    // takes itself off its walkers when it goes.
    WalkPath* joined_ = nullptr;
    int place_ = -1;
    engine::Vec3 heading_;
    // The side that governed the crossing when last looked for from here: a walker waits at
    // the curb in one place, and the sides only change with the population's side version.
    engine::Vec3 curb_at_;
    sdk::CrossingSide* curb_side_ = nullptr;
    std::uint64_t curb_sides_version_ = 0;

  public:
    std::string animState = sdk::kIdle;
    int pathIndex = 0;  // index of the spawn point (in walkPath.spawnPoints) it belongs to
    std::string lastState = sdk::kIdle;  // the state before the latest change

    // How far a walker looks for the side that governs its crossing.
    static constexpr float kSideRange = 25;
    static constexpr float kKeepRight = 0.5f;
    static constexpr float kSpacing = 1.2f;

    // The direction it walks in, in the ground plane; zero before it has moved.
    engine::Vec3 heading() const { return heading_; }

    void on_start() override;
    void on_frame() override;
    void on_disable() override;
    void on_destroy() override;
    void set_state(std::string_view state);
    static void describe(engine::Schema<PedestrianWalker>& s);

  private:
    bool at_curb_may_go(WalkPath& path);
    void advance_target();
    engine::Animator* animator();
    // The path point it walks towards, moved kKeepRight to the right of the segment to it.
    engine::Vec3 target_point(const WalkPath& path) const {
        return target_point(path, pointIndex, direction);
    }
    static engine::Vec3 target_point(const WalkPath& path, int point, int direction);
    // Whether a walker going its way stands less than kSpacing ahead of it on its path.
    bool someone_close_ahead(const WalkPath& path, engine::Vec3 here, engine::Vec3 heading) const;
    void join(WalkPath* path);
    // Moves its object and its entry in the path's places.
    void move_to(WalkPath& path, engine::Vec3 position);
};

// Pedestrians that stand in a group; the controller keeps them idling. Switching it off
// leaves them to whatever else moves them.
class StandingPeopleController : public engine::Component {
  public:
    std::string idleState = sdk::kIdle;
    void on_enable() override;
    static void describe(engine::Schema<StandingPeopleController>& s);
};

// Creates a replacement walker for every queued request, one at a time, at least spawnDelay
// seconds apart. The walker starts here and walks towards the path point startPoint.
class SpawnPoint : public engine::Component {
  public:
    engine::TemplateRef pedestrianTemplate;
    engine::Ref<WalkPath> walkPath;
    int startPoint = 0;
    float spawnDelay = 0;
    int spawned = 0;  // walkers created so far

    void AddRequest(std::shared_ptr<sdk::SpawnRequest> request);
    int pending() const { return static_cast<int>(requests_.size()); }
    void on_frame() override;
    static void describe(engine::Schema<SpawnPoint>& s);

  private:
    void spawn();
    std::deque<std::shared_ptr<sdk::SpawnRequest>> requests_;
    float cooldown_ = 0;
};
