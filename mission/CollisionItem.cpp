/*
 * Turns player contacts into a level-wide count on the ParkingManager, which is found by tag at
 * start. A counted hit updates manager, store and sound, calls the subclass hook, then starts the
 * cooldown that blocks the next one.
 */
#include "mission/CollisionItem.hpp"

#include <string>

#include "engine/Runtime.hpp"

void CollisionItem::describe(engine::Schema<CollisionItem>& s) {
    s.field("triggerManager", &CollisionItem::triggerManager)
        .field("CanCollid", &CollisionItem::CanCollid);
}

void CollisionItem::on_start() {
    engine::SceneObject* manager = runtime().find_with_tag("Manager");
    triggerManager =
        engine::Ref<ParkingManager>(manager ? manager->get<ParkingManager>() : nullptr);
}

void CollisionItem::on_collision(const engine::Contact& c) {
    // CanCollid blocks hits while it is true, despite how it reads.
    if (c.other_tag() != "Player" || CanCollid) return;
    ParkingManager* m = triggerManager.get();
    // A level that is over (parked and scored, timed out, or failed by collisions) counts
    // nothing more: its outcome panel is already up.
    if (!m || m->FinisheD || !m->enabled()) return;
    m->CollisionCount += 1;
    store().set_int("TotalCollisions", store().get_int("TotalCollisions") + 1);
    if (auto* alarm = m->AlarmSound.get()) alarm->play();
    OnCounted();
    CanCollid = true;
    stop_sequences("Cooldown");
    start_sequence("Cooldown", Cooldown());
    if (auto* t = m->CollistionCountText.get()) t->text = std::to_string(m->CollisionCount);
    // Comes last because the call removes the manager that m points to.
    if (m->CollisionCount >= 4) m->CollisionFailed();
}

engine::Sequence CollisionItem::Cooldown() {
    co_await engine::seconds(3);
    CanCollid = false;
}

CURBSIDE_COMPONENT(CollisionItem)
