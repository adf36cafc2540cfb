/*
 * Clears the manager's unbanked driftScore on contact with an object tagged cornerTag, leaving the
 * total and the factor untouched; without a manager a contact does nothing.
 */
#include "mission/DriftCollision.hpp"

#include "engine/Runtime.hpp"

void DriftCollision::describe(engine::Schema<DriftCollision>& s) {
    s.field("manager", &DriftCollision::manager).field("cornerTag", &DriftCollision::cornerTag);
}
CURBSIDE_COMPONENT(DriftCollision)

void DriftCollision::on_start() {
    manager = engine::Ref<DriftManager>(runtime().find_component<DriftManager>());
}

void DriftCollision::on_collision(const engine::Contact& c) {
    if (c.other_tag() != cornerTag) return;
    if (auto* m = manager.get()) m->driftScore = 0;
}
