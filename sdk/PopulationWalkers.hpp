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

    WalkPath() = default;
    WalkPath(const WalkPath&) = delete;
    WalkPath& operator=(const WalkPath&) = delete;
    ~WalkPath() override;

    bool is_crossing(int from, int to) const;
    int size() const { return static_cast<int>(points.size()); }
    static void describe(engine::Schema<WalkPath>& s);

    // The walkers on this path now (they keep their spacing to each other).
    const std::vector<PedestrianWalker*>& walkers() const { return walkers_; }

    void on_destroy() override;

  private:
    friend class PedestrianWalker;
    // One entry per walker on the path, beside walkers_ (same order): where it stands and
    // which way it walks, so that a walker looking for the one ahead reads this one small
    // array instead of every other walker and its object; and what the path asks the memory
    // for ahead of its walkers' steps, so that it need not read the walkers for that. A walker
    // writes its own entry whenever it moves, turns or starts to wait at a curb. The positions
    // are read again from the objects once a frame, when the first of the walkers steps
    // (something else may have moved one since).
    struct Place {
        engine::Vec3 position;
        engine::Vec3 heading;  // the walker's (see PedestrianWalker::heading)
        PedestrianWalker* walker;
        engine::SceneObject* object;
        // The side that governed the crossing when last looked for from curb_at (nothing
        // before curb_version is set): a walker waits at the curb in one place, and the sides
        // only change with the population's side version.
        sdk::CrossingSide* curb = nullptr;
        engine::Vec3 curb_at;
        bool waiting = false;  // it waits at that curb: its side is asked for ahead
        std::uint64_t curb_version = 0;
    };
    // The targets of one point (see PedestrianWalker::target_point), beside the point they
    // were worked out from.
    struct Target {
        engine::Vec3 point;
        engine::Vec3 back;     // walking back towards the point
        engine::Vec3 forward;  // walking forward towards it
    };
    // Once a frame, before the first of its walkers steps: asks the memory for what its
    // walkers read in their steps, reads their positions and, when the points changed, works
    // out the targets again.
    void refresh_places();
    // Where a walker walking towards the point in that direction aims. The targets only
    // change with the points: they are worked out for every point and both directions once,
    // not by every walker every frame.
    engine::Vec3 target(int point, int direction) const;
    bool targets_current() const;
    void work_out_targets();
    sdk::Population& population();
    // The runtime's clock: the path's walkers read it through the path rather than each
    // through its own object.
    const engine::Time& clock();

    std::vector<Place> places_;
    std::vector<Target> targets_;  // worked out from the points as they were then, and loop
    bool targets_loop_ = false;
    std::int64_t places_frame_ = -1;
    const engine::Time* clock_ = nullptr;
    sdk::Population* population_ = nullptr;
    std::vector<PedestrianWalker*> walkers_;
    // The paths in the order their refreshes ran last frame (they run in about the same order
    // every frame): a path asks the memory for what the next one reads in its refresh.
    struct Order;
    Order* order_ = nullptr;
    WalkPath* next_ = nullptr;
    WalkPath* previous_ = nullptr;
    void follow_last();
    void fetch_next() const;
    void unlink();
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
    // Its index in the places of the path it is listed on (its walkers_ and places_), and
    // that path. The path takes itself off its walkers when it goes.
    int place_ = -1;
    WalkPath* joined_ = nullptr;

  public:
    std::string animState = sdk::kIdle;

  private:
    // Its heading while it is on no path (on a path its place holds it).
    engine::Vec3 heading_;

  public:
    int pathIndex = 0;  // index of the spawn point (in walkPath.spawnPoints) it belongs to
    std::string lastState = sdk::kIdle;  // the state before the latest change

    // How far a walker looks for the side that governs its crossing.
    static constexpr float kSideRange = 25;
    static constexpr float kKeepRight = 0.5f;
    static constexpr float kSpacing = 1.2f;

    // The direction it walks in, in the ground plane; zero before it has moved.
    engine::Vec3 heading() const;

    void on_start() override;
    void on_frame() override;
    void on_disable() override;
    void on_destroy() override;
    // Plays the state when it differs from animState. Inline: the frame step calls it with
    // one of the constant states, and the comparison then needs no call.
    void set_state(std::string_view state) {
        if (state != animState) change_state(state);
    }
    static void describe(engine::Schema<PedestrianWalker>& s);

  private:
    void change_state(std::string_view state);
    bool at_curb_may_go(WalkPath& path);
    void advance_target(const WalkPath& path);
    engine::Animator* animator();
    // The path point it walks towards, moved kKeepRight to the right of the segment to it.
    engine::Vec3 target_point(const WalkPath& path) const {
        return target_point(path, pointIndex, direction);
    }
    static engine::Vec3 target_point(const WalkPath& path, int point, int direction);
    // Whether a walker going its way stands less than kSpacing ahead of it on its path.
    bool someone_close_ahead(const WalkPath& path, engine::Vec3 here, engine::Vec3 heading) const;
    // The path its walkPath names, read without asking whether it still lives while it is the
    // one it is listed on (a path takes itself off its walkers when it goes).
    WalkPath* path() const {
        WalkPath* listed = walkPath.unchecked();
        return listed && listed == joined_ ? listed : walkPath.get();
    }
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
