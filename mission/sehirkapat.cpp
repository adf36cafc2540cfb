/*
 * Deactivates the referenced object when a "Player" contact enters; nothing here reactivates it.
 */
#include "mission/sehirkapat.hpp"

void sehirkapat::describe(engine::Schema<sehirkapat>& s) { s.field("sehir", &sehirkapat::sehir); }

void sehirkapat::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() == "Player") engine::set_active(sehir, false);
}

CURBSIDE_COMPONENT(sehirkapat)
