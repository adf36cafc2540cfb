/*
 * Keeps one register per runtime of crossing sides, vehicles and occupied junction zones, and
 * answers which side or vehicles are near a point. Sides and vehicles lie in cell grids that are
 * brought up to date lazily, at the first question of a frame or after the lists change;
 * vehicle_moved updates a single vehicle in between. Players' colliders join the vehicle grid but
 * not the vehicle list. Occupied zones are marked once per physics step through callbacks set up
 * in Population::of. The lists hold plain pointers, so whatever is added must be removed before it
 * is destroyed.
 */
#include "sdk/Population.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Physics.hpp"
#include "sdk/PopulationZones.hpp"
#include "sdk/TrafficVehicles.hpp"

namespace sdk {

// Returns the first component that is also a CrossingSide, or null when the object is null or has
// none.
CrossingSide* crossing_side_on(const engine::SceneObject* object) {
    if (!object) return nullptr;
    for (const auto& c : object->components())
        if (auto* side = dynamic_cast<CrossingSide*>(c.get())) return side;
    return nullptr;
}

// Reuses the slot returned last before growing. A reused slot still holds its former owner's
// values, which publish overwrites at once. Pointers to slots stay in use, so slots_ must not move
// its elements as it grows.
SidePermits* PermitPool::take() {
    if (free_.empty()) return &slots_.emplace_back();
    SidePermits* p = free_.back();
    free_.pop_back();
    return p;
}

// Each slot may be given back only once; a second return would let two sides share it.
void PermitPool::give(SidePermits* p) { free_.push_back(p); }

// A side that never published holds no slot and has nothing to return.
CrossingSide::~CrossingSide() {
    if (permits_) permit_pool_->give(permits_);
}

// The slot is taken at the first publish and kept until the side is destroyed, so later calls
// change the values in place and the address stays the same.
void CrossingSide::publish(Population& population, SidePermits now) {
    if (!permits_) {
        permit_pool_ = population.permit_pool_;
        permits_ = permit_pool_->take();
    }
    *permits_ = now;
}

Population& Population::of(engine::Runtime& rt) {
    if (auto* p = rt.service<Population>()) return *p;
    auto p = std::make_shared<Population>();
    p->runtime_ = &rt;
    rt.set_service<Population>(p);
    // Standing in a junction zone marks whoever is inside after every physics step: before
    // the next step begins, or after the frame's last one.
    Population* raw = p.get();
    // With two physics steps in a frame, the first callback finds nothing due and sets step 1, the
    // second marks step 1 and sets step 2, and the service step below marks step 2. The callbacks
    // hold a plain pointer, so the population must stay alive as long as they can run.
    rt.add_fixed_step([raw](float) {
        raw->mark_zones();
        ++raw->zone_step_;
        raw->zone_marks_due_ = true;
    });
    rt.add_service_step([raw] { raw->mark_zones(); });
    return *p;
}

// Without a runtime this gives -1, which the side and vehicle refreshes treat as never up to date.
std::int64_t Population::frame() const { return runtime_ ? runtime_->time().frame : -1; }

// --- sides ---------------------------------------------------------------------------------

void Population::add_side(CrossingSide* side) {
    // Adding a side twice keeps a single entry. The generation is set to an extreme value so that
    // the next refresh rebuilds the object links.
    if (std::find(sides_.begin(), sides_.end(), side) == sides_.end()) sides_.push_back(side);
    sides_dirty_ = true;
    side_links_generation_ = ~std::uint64_t{0};
    ++sides_version_;
}

void Population::remove_side(CrossingSide* side) {
    // Erasing keeps the order of the remaining sides, which nearest_side relies on to settle ties.
    if (auto it = std::find(sides_.begin(), sides_.end(), side); it != sides_.end())
        sides_.erase(it);
    sides_dirty_ = true;
    side_links_generation_ = ~std::uint64_t{0};
    ++sides_version_;
}

// Refreshes first, so that movement since the last look counts too. Compare versions only for
// equality, as one change can raise the number more than once.
std::uint64_t Population::sides_version() const {
    refresh_sides();
    return sides_version_;
}

void Population::refresh_sides() const {
    std::int64_t now = frame();
    // Positions are read once per frame, so a side that moves after the first question is seen
    // there from the next frame on.
    if (!sides_dirty_ && now == sides_frame_ && now >= 0) return;
    sides_frame_ = now;
    // A changed list counts as movement straight away, because the old positions may belong to
    // other indices.
    bool moved = sides_dirty_ || side_positions_.size() != sides_.size();
    side_positions_.resize(sides_.size());
    const std::size_t n = sides_.size();
    std::uint64_t generation = runtime_ ? runtime_->hierarchy_generation() : 0;
    // Finding each side's object and parent is repeated only when the hierarchy or the list has
    // changed; otherwise the kept links serve.
    if (!runtime_ || generation != side_links_generation_ || side_links_.size() != n) {
        side_links_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const engine::SceneObject* o = sides_[i]->placed_on();
            side_links_[i] = {o, o ? o->parent() : nullptr};
        }
        side_links_generation_ = generation;
    }
    // The transform of a side's object and of its parent, some sides ahead: from the local
    // position to the parent link.
    constexpr std::size_t kAhead = 16;
    auto fetch_place = [](const engine::SceneObject* o) {
        if (o) fetch_range(&o->local_position(), 64);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            fetch_place(side_links_[i + kAhead].object);
            fetch_place(side_links_[i + kAhead].parent);
        }
        const engine::SceneObject* on = side_links_[i].object;
        // A side without an object to stand on reports its own position.
        engine::Vec3 p = on ? on->position() : sides_[i]->side_position();
        engine::Vec3& kept = side_positions_[i];
        if (p.x != kept.x || p.y != kept.y || p.z != kept.z) moved = true;
        kept = p;
    }
    sides_dirty_ = false;
    if (!moved) return;
    ++sides_version_;
    // The cells store indices into sides_, so they are rebuilt whole after a change. One position
    // that is not finite makes nearest_side look through the full list.
    side_cells_.clear();
    sides_unsettled_ = false;
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        engine::Vec3 p = side_positions_[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            sides_unsettled_ = true;
        side_cells_.insert(side_cells_.cell_of(p), static_cast<int>(i));
    }
}

// Returns null when no side lies within max_distance; a side exactly at that distance still
// counts.
CrossingSide* Population::nearest_side(engine::Vec3 point, float max_distance) const {
    refresh_sides();
    side_candidates_.clear();
    bool near_only =
        !sides_unsettled_ && std::isfinite(point.y) &&
        side_cells_.around(point, max_distance, [this](int i) { side_candidates_.push_back(i); });
    // If the grid cannot answer, whatever it collected is replaced by every index in the list.
    if (!near_only) {
        side_candidates_.resize(sides_.size());
        for (std::size_t i = 0; i < sides_.size(); ++i) side_candidates_[i] = static_cast<int>(i);
    } else {
        // In the order the sides were added, so that of equally near ones the last still wins.
        std::sort(side_candidates_.begin(), side_candidates_.end());
    }
    CrossingSide* best = nullptr;
    float best_distance = max_distance;
    for (int i : side_candidates_) {
        float d = engine::distance(point, side_positions_[i]);
        // Only a greater distance is skipped, so with two sides 4 m away the one added later is
        // returned.
        if (d > best_distance) continue;
        best = sides_[i];
        best_distance = d;
    }
    return best;
}

// --- vehicles ------------------------------------------------------------------------------

void Population::add_vehicle(engine::Component* v) {
    // vehicles_ and vehicle_entries_ run in parallel: index i means the same vehicle in both, so
    // they must grow and shrink together. The cast to LaneFollower is made once here and is null
    // for other kinds.
    if (std::find(vehicles_.begin(), vehicles_.end(), v) == vehicles_.end()) {
        vehicles_.push_back(v);
        vehicle_entries_.push_back({kUnplaced, dynamic_cast<const LaneFollower*>(v), {}, {}, {}});
    }
    // Placed at the next look: a new vehicle may not stand where it will start yet.
    vehicles_dirty_ = true;
}

void Population::remove_vehicle(engine::Component* v) {
    auto it = std::find(vehicles_.begin(), vehicles_.end(), v);
    if (it == vehicles_.end()) return;
    // The entry is found from the vehicle's index, so this must come before either list is
    // shortened. Later vehicles then move down one place, which is why methods taking a slot check
    // it first.
    auto entry = vehicle_entries_.begin() + (it - vehicles_.begin());
    if (entry->cell != kUnplaced) vehicle_cells_.erase(entry->cell, {v, entry->follower, {}, {}});
    vehicle_entries_.erase(entry);
    vehicles_.erase(it);
}

// A vehicle that is not a LaneFollower gets a zero heading.
Population::Listed Population::listed(std::size_t i) const {
    const LaneFollower* f = vehicle_entries_[i].follower;
    return {vehicles_[i], f, vehicles_[i]->object().position(), f ? f->heading() : engine::Vec3{}};
}

void Population::place_vehicle(std::size_t i) const {
    Listed l = listed(i);
    VehicleEntry& entry = vehicle_entries_[i];
    // Three cases, cheapest first: nothing changed, so leave it; same cell, so overwrite the kept
    // item; another cell, so take it out of the old one and insert it in the new.
    if (entry.cell != kUnplaced && l.at == entry.at && l.heading == entry.heading) return;
    entry.at = l.at;
    entry.heading = l.heading;
    std::uint64_t cell = vehicle_cells_.cell_of(l.at);
    if (entry.cell == cell) {
        if (Listed* kept = vehicle_cells_.find_item(cell, l)) {
            *kept = l;
            return;
        }
    }
    if (entry.cell != kUnplaced) vehicle_cells_.erase(entry.cell, l);
    entry.cell = cell;
    vehicle_cells_.insert(cell, l);
}

void Population::refresh_vehicles() const {
    std::int64_t now = frame();
    if (!vehicles_dirty_ && now == vehicles_frame_ && now >= 0) return;
    vehicles_frame_ = now;
    vehicles_dirty_ = false;
    const std::size_t n = vehicles_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The vehicle some way ahead, then its object's place once the vehicle has come.
        if (i + 16 < n) fetch_ahead(vehicles_[i + 16], 64);
        // This reads through the vehicle to its object, so it stays eight places behind the fetch
        // above, giving the vehicle time to arrive.
        if (i + 8 < n) fetch_range(&vehicles_[i + 8]->object().local_position(), 64);
        place_vehicle(i);
    }
}

// Searches down from the hint first, since removals shift vehicles towards the front: with hint 5
// and two earlier ones removed, the third look finds it at 3. Counting below zero wraps to a huge
// number and ends the loop. Returns the list's size when the vehicle is absent.
std::size_t Population::vehicle_index(const engine::Component* v, std::size_t hint) const {
    const std::size_t n = vehicles_.size();
    for (std::size_t i = std::min(hint, n ? n - 1 : 0); i < n; --i)
        if (vehicles_[i] == v) return i;
    for (std::size_t i = hint + 1; i < n; ++i)
        if (vehicles_[i] == v) return i;
    return n;
}

// A reference that no longer yields the listed collider means the grid still holds a stale
// pointer.
bool Population::players_gone() const {
    for (const PlacedPlayer& p : players_)
        if (p.collider.get() != p.listed) return true;
    return false;
}

// Runs once per frame, and again within it if a listed collider has gone. Without a runtime it
// returns before runtime_ is used.
void Population::refresh_players() const {
    std::int64_t now = frame();
    if (now < 0 || (now == players_frame_ && !players_gone())) return;
    players_frame_ = now;
    // Erasing compares pointers only, so a player's car destroyed since is never read.
    for (const PlacedPlayer& p : players_)
        vehicle_cells_.erase(p.cell, {p.listed, nullptr, {}, {}});
    players_.clear();
    for (engine::SceneObject* o : runtime_->objects_tagged("Player")) {
        auto* collider = o->get<engine::Collider>();
        // A player whose collider is missing or inactive is left out until a later refresh finds
        // it enabled.
        if (!collider || !collider->is_active_and_enabled()) continue;
        std::uint64_t cell = vehicle_cells_.cell_of(o->position());
        vehicle_cells_.insert(cell, {collider, nullptr, {}, {}});
        players_.push_back({engine::Ref<engine::Collider>(collider), collider, cell});
    }
}

// The result is a list of candidates that may lie beyond reach, so callers measure for themselves.
// It points into buffers reused by later calls and must not be kept.
std::span<engine::Component* const> Population::vehicles_near(engine::Vec3 point,
                                                              float reach) const {
    refresh_vehicles();
    refresh_players();
    vehicle_candidates_.clear();
    if (vehicle_cells_.around(
            point, reach, [this](const Listed& l) { vehicle_candidates_.push_back(l.vehicle); }))
        return vehicle_candidates_;
    // Without players the list itself is handed out and no copy is needed.
    if (players_.empty()) return vehicles_;
    all_vehicles_ = vehicles_;
    for (const PlacedPlayer& p : players_) all_vehicles_.push_back(p.listed);
    return all_vehicles_;
}

void Population::vehicle_moved(engine::Component* v) {
    // The list's size stands for an unknown slot, so the search starts from the end.
    std::size_t slot = vehicles_.size();
    vehicle_moved(v, slot);
}

// slot is the caller's remembered index, corrected here when the list has shifted. Unlisted
// vehicles are ignored. Refreshing first ensures that every listed vehicle has a cell before this
// one is placed again.
void Population::vehicle_moved(engine::Component* v, std::size_t& slot) {
    refresh_vehicles();
    if (slot >= vehicles_.size() || vehicles_[slot] != v) slot = vehicle_index(v, slot);
    if (slot >= vehicles_.size() || vehicle_entries_[slot].cell == kUnplaced) return;
    place_vehicle(slot);
}

// The pointer leads into vehicle_entries_, so it must be used before a vehicle is added or
// removed. Null means the vehicle is not listed.
Population::ReadsAhead* Population::reads_of(engine::Component* v, std::size_t& slot) {
    if (slot >= vehicles_.size() || vehicles_[slot] != v) slot = vehicle_index(v, slot);
    return slot < vehicles_.size() ? &vehicle_entries_[slot].reads : nullptr;
}

// Only warms the cache for the vehicle after slot; no result depends on it.
void Population::fetch_next_vehicle(std::size_t slot) const {
    std::size_t next = slot + 1;
    if (next >= vehicles_.size()) return;
    fetch_ahead(vehicles_[next], 192);
    const ReadsAhead& reads = vehicle_entries_[next].reads;
    // The first is the place of the vehicle's object: the object's transform and links lie
    // around it.
    if (reads[0]) fetch_range(static_cast<const char*>(reads[0]) - 32, 96);
    for (std::size_t i = 1; i < reads.size(); ++i)
        if (reads[i]) fetch_range(reads[i], 128);
}

// --- junction zones ------------------------------------------------------------------------

void Population::zone_busy(JunctionZone* zone) {
    // The zone remembers its index so that zone_idle can remove it without a search. It must not
    // be in the list already, or its first entry would be lost track of.
    zone->busy_ = true;
    zone->busy_slot_ = busy_zones_.size();
    busy_zones_.push_back(zone);
}

// The last zone fills the gap: when slot 1 of five leaves, the zone from slot 4 takes slot 1 and
// its index is updated. If the zone is itself the last, it is simply popped.
void Population::zone_idle(JunctionZone* zone) {
    zone->busy_ = false;
    JunctionZone* last = busy_zones_.back();
    busy_zones_[zone->busy_slot_] = last;
    last->busy_slot_ = zone->busy_slot_;
    busy_zones_.pop_back();
}

void Population::mark_zones() {
    // Both the fixed step and the service step call this; the flag lets only the first call after
    // a physics step do the work.
    if (!zone_marks_due_) return;
    zone_marks_due_ = false;
    // From the end: a zone found empty leaves the list, and the one moved into its place was
    // marked already.
    // The zones lie all over memory: ask for a zone, then for its list, some zones ahead.
    for (std::size_t i = busy_zones_.size(); i-- > 0;) {
        if (i >= 8) __builtin_prefetch(busy_zones_[i - 8]);
        // Reads the zone itself to find its list, so it runs four turns after that zone was asked
        // for.
        if (i >= 4) __builtin_prefetch(busy_zones_[i - 4]->inside_.data());
        busy_zones_[i]->mark_step(zone_step_);
    }
}

void Population::record(Violation v) { violations_.push_back(std::move(v)); }

// The tag picks which component to look for, so other tags are ignored, as is a tagged object
// without the matching component. Tags are compared letter for letter, "Bcycle" included.
void mark_inside_junction(const engine::Contact& contact, bool inside) {
    const std::string& tag = contact.other_tag();
    if (tag == "Car") {
        if (auto* car = find_up<TrafficCar>(contact.other_object)) car->insideJunction = inside;
    } else if (tag == "Bcycle") {
        if (auto* rider = find_up<BicycleRider>(contact.other_object))
            rider->insideJunction = inside;
    }
}

}  // namespace sdk
