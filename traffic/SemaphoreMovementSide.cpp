/*
 * Turns light events into published permissions and trigger contacts into a list of pedestrians on
 * the crosswalk. The scene values of the permissions are published on creation, and each later
 * event overwrites one of them and publishes all three again. Contacts go to the zone first,
 * whatever their tag; those tagged People are also resolved to a walker through a small cache,
 * which enter, stay and exit share.
 */
#include "traffic/SemaphoreMovementSide.hpp"

#include <algorithm>
#include <string>

#include "engine/Runtime.hpp"

void SemaphoreMovementSide::on_create() {
    publish(sdk::Population::of(runtime()), permits_now());
    // The side lives as long as its lights; a weak handle keeps a late event harmless anyway.
    engine::Ref<SemaphoreMovementSide> self(this);
    for (const auto& view : carSemaphores) {
        auto* v = view.get();
        if (!v) continue;
        // With several car lights, the latest event sets the permission, whichever light raised
        // it.
        v->OnCarGreenChanged.add([self](bool s) {
            if (auto* me = self.get()) me->ChangeForwardMoveState(s);
        });
        v->OnArrowChanged.add([self](bool s) {
            if (auto* me = self.get()) me->ChangeArrowMoveState(s);
        });
    }
    for (const auto& view : peopleSemaphores) {
        auto* v = view.get();
        if (!v) continue;
        v->OnPeopleGreenChanged.add([self](bool s) {
            if (auto* me = self.get()) me->ChangePeopleMoveState(s);
        });
    }
}

void SemaphoreMovementSide::on_enable() {
    sdk::Population::of(runtime()).add_side(this);
    zone_.open(*this);
}
void SemaphoreMovementSide::on_disable() {
    sdk::Population::of(runtime()).remove_side(this);
    zone_.close();
}

engine::Vec3 SemaphoreMovementSide::side_position() const { return object().position(); }

// A walker counts as moving from a speed of 0.1 upwards, so 0.05 is standing. Vanished walkers are
// skipped, and an empty crosswalk gives false.
bool SemaphoreMovementSide::IsPassersbiesMoving() const {
    for (const auto& p : passersbies)
        if (auto* w = p.get(); w && w->currentSpeed >= 0.1f) return true;
    return false;
}

engine::Sequence SemaphoreMovementSide::StopInside(engine::Ref<PedestrianWalker> walker) {
    co_await engine::seconds(1);
    // The walker may have been destroyed during the one-second wait, so it is looked up again
    // through its reference.
    auto* w = walker.get();
    if (!w) co_return;
    w->insideJunction = false;
    w->redLight = false;
    // Through the walker, so that its animator plays the resumed state too; a copy, because
    // the change overwrites lastState.
    std::string resumed = w->lastState;
    w->set_state(resumed);
}

PedestrianWalker* SemaphoreMovementSide::walker_of(engine::SceneObject* object) {
    std::uint64_t generation = runtime().hierarchy_generation();
    // Both pointers in a cached entry are raw and hold only for one hierarchy generation. If
    // entries were made at generation 7 and the runtime now reports 8, all are dropped before the
    // search, so no stale pointer is compared or returned.
    if (generation != seen_generation_) {
        seen_.clear();
        seen_generation_ = generation;
    }
    for (const Seen& s : seen_)
        if (s.object == object) return s.walker;
    auto* w = sdk::find_up<PedestrianWalker>(object);
    // A null result is stored too, which spares a repeated climb for an object with no walker
    // above it.
    seen_.push_back({object, w});
    return w;
}

void SemaphoreMovementSide::on_trigger_enter(const engine::Contact& contact) {
    zone_.enter(contact);
    if (contact.other_tag() != "People") return;
    // Each enter adds one entry and each exit takes one off, so a walker touching with two
    // colliders is listed twice and stays listed until both have left.
    if (auto* w = walker_of(contact.other_object)) passersbies.emplace_back(w);
}

// Only for a stay raised by hand: those of the physics step are the zone's marks.
void SemaphoreMovementSide::on_trigger_stay(const engine::Contact& contact) {
    if (contact.other_tag() == "People") {
        if (auto* w = walker_of(contact.other_object)) {
            w->insideJunction = true;
            w->redLight = !peopleMoveState;
        }
    }
    sdk::mark_inside_junction(contact, true);
}

void SemaphoreMovementSide::on_trigger_exit(const engine::Contact& contact) {
    zone_.exit(contact);
    sdk::mark_inside_junction(contact, false);
    if (contact.other_tag() == "People") {
        auto* w = walker_of(contact.other_object);
        // Done after the lookup and before the null test, so entries without a walker are dropped
        // as well.
        std::erase_if(seen_, [&](const Seen& s) { return s.object == contact.other_object; });
        if (!w) return;
        start_sequence("StopInside", StopInside(engine::Ref<PedestrianWalker>(w)));
        auto it =
            std::find_if(passersbies.begin(), passersbies.end(),
                         [w](const engine::Ref<PedestrianWalker>& p) { return p.get() == w; });
        // Erases only the first matching entry and keeps the others in order of entry.
        if (it != passersbies.end()) passersbies.erase(it);
    }
}

void SemaphoreMovementSide::describe(engine::Schema<SemaphoreMovementSide>& s) {
    s.field("passersbies", &SemaphoreMovementSide::passersbies)
        .field("arrowMoveState", &SemaphoreMovementSide::arrowMoveState)
        .field("forwardMoveState", &SemaphoreMovementSide::forwardMoveState)
        .field("peopleMoveState", &SemaphoreMovementSide::peopleMoveState)
        .field("flicker", &SemaphoreMovementSide::flicker)
        .field("carSemaphores", &SemaphoreMovementSide::carSemaphores)
        .field("peopleSemaphores", &SemaphoreMovementSide::peopleSemaphores);
}
CURBSIDE_COMPONENT(SemaphoreMovementSide)
// Its zone marks whoever is inside once a step.
[[maybe_unused]] static const bool semaphoreMovementSide_stays_kept =
    sdk::without_step_stays<SemaphoreMovementSide>();
