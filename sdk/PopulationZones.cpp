/*
 * Keeps a list of the walkers, cars and riders inside a junction trigger and sets their flags from
 * it. Contacts change the list through enter and exit, and mark_step goes through it with the
 * current step number. The component found above each collider is cached until the hierarchy
 * generation changes, when find_again looks it up anew. The population is told when a zone gains
 * its first occupant and when it empties.
 */
#include "sdk/PopulationZones.hpp"

#include <algorithm>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "sdk/Population.hpp"
#include "sdk/PopulationWalkers.hpp"
#include "sdk/TrafficVehicles.hpp"

namespace sdk {

JunctionZone::~JunctionZone() { close(); }

void JunctionZone::open(engine::Component& owner) {
    runtime_ = &owner.runtime();
    population_ = &Population::of(*runtime_);
}

void JunctionZone::close() {
    inside_.clear();
    if (busy_ && population_) population_->zone_idle(this);
    population_ = nullptr;
}

void* JunctionZone::find(Kind kind, engine::SceneObject* object) {
    switch (kind) {
        case Kind::Walker:
            return find_up<PedestrianWalker>(object);
        case Kind::Car:
            // mark_step turns the void* back into a LaneFollower*, so the pointer must be
            // converted to that base before its type is lost.
            return static_cast<LaneFollower*>(find_up<TrafficCar>(object));
        case Kind::Rider:
            return static_cast<LaneFollower*>(find_up<BicycleRider>(object));
    }
    return nullptr;
}

void JunctionZone::enter(const engine::Contact& contact) {
    if (!population_ || !contact.other) return;
    const std::string& tag = contact.other_tag();
    Kind kind;
    if (tag == "People" && people_allowed_)
        kind = Kind::Walker;
    else if (tag == "Car")
        kind = Kind::Car;
    else if (tag == "Bcycle")
        kind = Kind::Rider;
    else
        return;
    // Taken for the first entry only: with others inside, a newer number would hide that their
    // cached pointers are out of date.
    if (inside_.empty()) generation_ = runtime_->hierarchy_generation();
    inside_.push_back({engine::Ref<engine::Collider>(contact.other), contact.other,
                       find(kind, contact.other_object), population_->zone_step_, kind});
    if (!busy_) population_->zone_busy(this);
}

void JunctionZone::exit(const engine::Contact& contact) {
    auto it = std::find_if(inside_.begin(), inside_.end(),
                           [&](const Inside& i) { return i.other == contact.other; });
    if (it == inside_.end()) return;
    inside_.erase(it);
    if (inside_.empty() && busy_ && population_) population_->zone_idle(this);
}

void JunctionZone::find_again() {
    generation_ = runtime_->hierarchy_generation();
    // A collider gone without an exit to this zone is not inside any more.
    std::erase_if(inside_, [](const Inside& i) { return !i.collider.get(); });
    for (Inside& i : inside_) i.who = find(i.kind, &i.collider.get()->object());
}

void JunctionZone::mark_step(std::uint64_t step) {
    if (runtime_->hierarchy_generation() != generation_) find_again();
    for (const Inside& i : inside_) {
        // An entry with since 7 is skipped at step 7 and first marked at step 8.
        if (i.since >= step || !i.who) continue;
        if (i.kind == Kind::Walker) {
            auto* w = static_cast<PedestrianWalker*>(i.who);
            w->insideJunction = true;
            // Not null here: enter admits a walker only when people_allowed_ is set.
            w->redLight = !*people_allowed_;
        } else {
            static_cast<LaneFollower*>(i.who)->insideJunction = true;
        }
    }
    // find_again may have emptied the list without an exit.
    if (inside_.empty() && busy_) population_->zone_idle(this);
}

}  // namespace sdk
