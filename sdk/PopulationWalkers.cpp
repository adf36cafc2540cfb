#include "sdk/PopulationWalkers.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.hpp"

// --- WalkPath ------------------------------------------------------------------------------

bool WalkPath::is_crossing(int from, int to) const {
    int n = size();
    if (n < 2) return false;
    int first = std::min(from, to);
    // The closing segment of a loop runs between the last point and the first.
    if (loop && ((from == n - 1 && to == 0) || (from == 0 && to == n - 1))) first = n - 1;
    return std::find(crossings.begin(), crossings.end(), first) != crossings.end();
}

// The runtime's walk paths in the order of their refreshes.
struct WalkPath::Order {
    WalkPath* last = nullptr;  // the path refreshed latest
};

void WalkPath::refresh_places() {
    std::int64_t frame = clock().frame;
    if (frame == places_frame_ && frame >= 0) return;
    places_frame_ = frame;
    follow_last();
    fetch_next();
    // They step one after the other next: what they read of themselves, of their objects and
    // of the path is here by then, and so are the sides of those waiting at a curb, which
    // they ask whether they may go. Nothing here reads a walker.
    sdk::fetch_ahead(points.data(), points.size() * sizeof(engine::Vec3));
    sdk::fetch_ahead(targets_.data(), targets_.size() * sizeof(Target));
    for (const Place& p : places_) {
        sdk::fetch_ahead(p.walker, sizeof(PedestrianWalker));
        sdk::fetch_ahead(p.object, sizeof(engine::SceneObject));
        if (p.waiting) sdk::fetch_ahead(p.curb, 64);
    }
    if (!targets_current()) work_out_targets();
    for (Place& p : places_) p.position = p.object->position();
}

void WalkPath::follow_last() {
    if (!order_) {
        order_ = runtime().service<Order>();
        if (!order_) {
            auto made = std::make_shared<Order>();
            order_ = made.get();
            runtime().set_service<Order>(std::move(made));
        }
    }
    WalkPath* last = order_->last;
    order_->last = this;
    if (!last || last == this || last->next_ == this) return;
    // Each path has one before it and one after it at most.
    if (last->next_) last->next_->previous_ = nullptr;
    if (previous_) previous_->next_ = nullptr;
    last->next_ = this;
    previous_ = last;
}

void WalkPath::fetch_next() const {
    const WalkPath* next = next_;
    if (!next) return;
    // Its own fields were asked for by the refresh before this one; the path after it is
    // asked for now, and what the next refresh reads first.
    if (next->next_) sdk::fetch_ahead(next->next_, sizeof(WalkPath));
    sdk::fetch_ahead(next->places_.data(), next->places_.size() * sizeof(Place));
    sdk::fetch_ahead(next->points.data(), next->points.size() * sizeof(engine::Vec3));
    sdk::fetch_ahead(next->targets_.data(), next->targets_.size() * sizeof(Target));
}

void WalkPath::unlink() {
    if (previous_) previous_->next_ = nullptr;
    if (next_) next_->previous_ = nullptr;
    previous_ = next_ = nullptr;
    if (order_ && order_->last == this) order_->last = nullptr;
    order_ = nullptr;
}

bool WalkPath::targets_current() const {
    if (loop != targets_loop_ || targets_.size() != points.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!(points[i] == targets_[i].point)) return false;
    return true;
}

void WalkPath::work_out_targets() {
    targets_loop_ = loop;
    targets_.resize(points.size());
    for (int i = 0; i < size(); ++i) {
        targets_[i] = {points[i], PedestrianWalker::target_point(*this, i, -1),
                       PedestrianWalker::target_point(*this, i, 1)};
    }
}

engine::Vec3 WalkPath::target(int point, int direction) const {
    // Points added or taken away later in the frame than they were worked out.
    if ((direction == 1 || direction == -1) && targets_.size() == points.size())
        return direction > 0 ? targets_[point].forward : targets_[point].back;
    return PedestrianWalker::target_point(*this, point, direction);
}

sdk::Population& WalkPath::population() {
    // A runtime's population, once made, stays for as long as its components.
    if (!population_) population_ = &sdk::Population::of(runtime());
    return *population_;
}

const engine::Time& WalkPath::clock() {
    if (!clock_) clock_ = &time();
    return *clock_;
}

void WalkPath::on_destroy() {
    for (std::size_t i = 0; i < walkers_.size(); ++i) {
        PedestrianWalker* w = walkers_[i];
        w->heading_ = places_[i].heading;
        w->joined_ = nullptr;
        w->place_ = -1;
    }
    walkers_.clear();
    places_.clear();
    unlink();
}

// A path that goes without its end step (it never came to life: its object was never active)
// still takes itself off its walkers. Walkers on it are alive: each leaves the path in its
// own disable and end steps.
WalkPath::~WalkPath() { on_destroy(); }

void WalkPath::describe(engine::Schema<WalkPath>& s) {
    s.field("points", &WalkPath::points)
        .field("crossings", &WalkPath::crossings)
        .field("loop", &WalkPath::loop)
        .field("spawnPoints", &WalkPath::spawnPoints);
}
CURBSIDE_COMPONENT(WalkPath)

// --- PedestrianWalker ----------------------------------------------------------------------

engine::Animator* PedestrianWalker::animator() { return object().get<engine::Animator>(); }

void PedestrianWalker::change_state(std::string_view state) {
    // A copy first: the state given may be one of the two being overwritten.
    std::string next(state);
    lastState = std::move(animState);
    animState = std::move(next);
    if (auto* a = animator(); a && a->is_active_and_enabled()) a->play(animState);
}

void PedestrianWalker::on_start() {
    WalkPath* path = this->path();
    if (!path || path->size() == 0) return;
    pointIndex = std::clamp(pointIndex, 0, path->size() - 1);
    if (direction != 1 && direction != -1) direction = 1;
    // Step over to its own side of the path at once rather than drifting there on the way.
    engine::Vec3 offset = target_point(*path) - path->points[pointIndex];
    object().set_position(object().position() + offset);
}

void PedestrianWalker::on_disable() {
    currentSpeed = 0;
    join(nullptr);
}

void PedestrianWalker::on_destroy() { join(nullptr); }

engine::Vec3 PedestrianWalker::heading() const {
    return joined_ ? joined_->places_[place_].heading : heading_;
}

void PedestrianWalker::join(WalkPath* path) {
    WalkPath* current = joined_;
    if (current == path) return;
    if (current) {
        heading_ = current->places_[place_].heading;
        // In order: the walkers after it move up one place.
        current->walkers_.erase(current->walkers_.begin() + place_);
        current->places_.erase(current->places_.begin() + place_);
        for (std::size_t i = place_; i < current->walkers_.size(); ++i)
            current->walkers_[i]->place_ = static_cast<int>(i);
    }
    joined_ = path;
    place_ = -1;
    if (!path) return;
    place_ = static_cast<int>(path->walkers_.size());
    path->walkers_.push_back(this);
    path->places_.push_back(
        {object().position(), heading_, this, &object(), nullptr, {}, false, 0});
}

void PedestrianWalker::move_to(WalkPath& path, engine::Vec3 position) {
    object().set_position(position);
    // Where the object says it is now (a parent may round what was asked).
    path.places_[place_].position = object().position();
}

engine::Vec3 PedestrianWalker::target_point(const WalkPath& path, int point, int direction) {
    int n = path.size();
    engine::Vec3 target = path.points[point];
    int from = point - direction;
    if (path.loop) from = (from + n) % n;
    if (from < 0 || from >= n || from == point) return target;
    engine::Vec3 along = target - path.points[from];
    along.y = 0;
    float length = along.length();
    if (length < 1e-4f) return target;
    along = along * (1 / length);
    // Right of the walking direction in the ground plane (x to the right of +z).
    engine::Vec3 right{along.z, 0, -along.x};
    return target + right * kKeepRight;
}

bool PedestrianWalker::someone_close_ahead(const WalkPath& path, engine::Vec3 here,
                                           engine::Vec3 heading) const {
    // Anyone less than kSpacing ahead and kKeepRight aside is nearer than this along both
    // ground axes: the others are passed over on two subtractions.
    constexpr float kNear = kSpacing + kKeepRight;
    const auto& places = path.places_;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const WalkPath::Place& other = places[i];
        engine::Vec3 rel = other.position - here;
        if (std::abs(rel.x) > kNear || std::abs(rel.z) > kNear) continue;
        if (static_cast<int>(i) == place_) continue;
        if (engine::dot(other.heading, heading) <= 0) continue;  // coming the other way
        rel.y = 0;
        float ahead = engine::dot(rel, heading);
        if (ahead <= 0 || ahead >= kSpacing) continue;
        // Whether it walks at all last: most walkers on the path are nowhere near.
        if ((rel - heading * ahead).length() < kKeepRight && other.walker->is_active_and_enabled())
            return true;
    }
    return false;
}

bool PedestrianWalker::at_curb_may_go(WalkPath& path) {
    auto& population = path.population();
    engine::Vec3 here = object().position();
    std::uint64_t version = population.sides_version();
    WalkPath::Place& place = path.places_[place_];
    if (version != place.curb_version || !(here == place.curb_at)) {
        place.curb = population.nearest_side(here, kSideRange);
        place.curb_at = here;
        place.curb_version = version;
    }
    sdk::CrossingSide* side = place.curb;
    place.waiting = side && !side->people_allowed();
    if (place.waiting) {
        if (animState != std::string_view(sdk::kIdle)) ++population.curb_waits;
        return false;
    }
    ++population.crossings;
    if (population.on_crossing_start) population.on_crossing_start(object(), side);
    return true;
}

void PedestrianWalker::advance_target(const WalkPath& path) {
    int n = path.size();
    int from = pointIndex;
    int next = from + direction;
    if (path.loop) {
        next = (next + n) % n;
    } else if (next < 0 || next >= n) {
        direction = -direction;
        next = from + direction;
    }
    pointIndex = next;
    if (path.is_crossing(from, next)) waitingAtCurb = true;
}

void PedestrianWalker::on_frame() {
    WalkPath* path = this->path();
    if (!path || path->size() < 2) {
        currentSpeed = 0;
        set_state(sdk::kIdle);
        return;
    }
    pointIndex = std::clamp(pointIndex, 0, path->size() - 1);
    path->refresh_places();
    if (joined_ != path) join(path);
    if (waitingAtCurb) {
        if (!at_curb_may_go(*path)) {
            currentSpeed = 0;
            set_state(sdk::kIdle);
            return;
        }
        waitingAtCurb = false;
    }
    engine::Vec3 here = object().position();
    WalkPath::Place& place = path->places_[place_];
    place.position = here;
    engine::Vec3 target = path->target(pointIndex, direction);
    target.y = here.y;
    engine::Vec3 to = target - here;
    float d = to.length();
    if (d > 1e-4f) place.heading = to * (1 / d);
    if (someone_close_ahead(*path, here, place.heading)) {
        currentSpeed = 0;
        set_state(sdk::kIdle);
        return;
    }
    bool running = insideJunction && redLight;
    currentSpeed = running ? runSpeed : moveSpeed;
    set_state(running ? sdk::kRun : sdk::kWalk);
    float step = currentSpeed * path->clock().delta;
    if (step >= d) {
        move_to(*path, target);
        advance_target(*path);
    } else {
        move_to(*path, here + to * (step / d));
    }
}

void PedestrianWalker::describe(engine::Schema<PedestrianWalker>& s) {
    s.field("walkPath", &PedestrianWalker::walkPath)
        .field("pathIndex", &PedestrianWalker::pathIndex)
        .field("pointIndex", &PedestrianWalker::pointIndex)
        .field("direction", &PedestrianWalker::direction)
        .field("moveSpeed", &PedestrianWalker::moveSpeed)
        .field("runSpeed", &PedestrianWalker::runSpeed)
        .field("currentSpeed", &PedestrianWalker::currentSpeed)
        .field("animState", &PedestrianWalker::animState)
        .field("lastState", &PedestrianWalker::lastState)
        .field("insideJunction", &PedestrianWalker::insideJunction)
        .field("redLight", &PedestrianWalker::redLight)
        .field("waitingAtCurb", &PedestrianWalker::waitingAtCurb);
}
CURBSIDE_COMPONENT(PedestrianWalker)

// --- StandingPeopleController --------------------------------------------------------------

void StandingPeopleController::on_enable() {
    if (auto* a = object().get<engine::Animator>(); a && a->is_active_and_enabled())
        a->play(idleState);
}

void StandingPeopleController::describe(engine::Schema<StandingPeopleController>& s) {
    s.field("idleState", &StandingPeopleController::idleState);
}
CURBSIDE_COMPONENT(StandingPeopleController)

// --- SpawnPoint ----------------------------------------------------------------------------

void SpawnPoint::AddRequest(std::shared_ptr<sdk::SpawnRequest> request) {
    if (request) requests_.push_back(std::move(request));
}

void SpawnPoint::on_frame() {
    cooldown_ -= time().delta;
    if (requests_.empty() || cooldown_ > 0) return;
    requests_.pop_front();
    cooldown_ = spawnDelay;
    spawn();
}

void SpawnPoint::spawn() {
    if (!pedestrianTemplate) {
        log().error("SpawnPoint " + object().path() + " has no pedestrian template");
        return;
    }
    engine::SceneObject* o =
        runtime().instantiate(pedestrianTemplate, object().position(), object().rotation());
    if (!o) return;
    ++spawned;
    auto* walker = o->get<PedestrianWalker>();
    if (!walker) return;
    walker->walkPath = walkPath;
    walker->pointIndex = startPoint;
    walker->pathIndex = 0;
    if (WalkPath* path = walkPath.get()) {
        for (std::size_t i = 0; i < path->spawnPoints.size(); ++i)
            if (path->spawnPoints[i].get() == this) walker->pathIndex = static_cast<int>(i);
    }
}

void SpawnPoint::describe(engine::Schema<SpawnPoint>& s) {
    s.field("pedestrianTemplate", &SpawnPoint::pedestrianTemplate)
        .field("walkPath", &SpawnPoint::walkPath)
        .field("startPoint", &SpawnPoint::startPoint)
        .field("spawnDelay", &SpawnPoint::spawnDelay)
        .field("spawned", &SpawnPoint::spawned);
}
CURBSIDE_COMPONENT(SpawnPoint)
