#include "menus/Rotator.hpp"

#include "engine/Runtime.hpp"

void Rotator::on_start() { target = engine::ObjectRef(&object()); }

void Rotator::on_frame() {
    auto* t = target.get();
    if (!t) return;
    // About its own axes: the turn comes after the rotation it already has.
    t->set_local_rotation(t->local_rotation() *
                          engine::Quat::from_euler(dir * (speed * time().delta)));
}

void Rotator::describe(engine::Schema<Rotator>& s) {
    s.field("target", &Rotator::target).field("dir", &Rotator::dir).field("speed", &Rotator::speed);
}
CURBSIDE_COMPONENT(Rotator)
