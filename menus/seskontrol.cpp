/*
 * Sets the application's listener volume to 0 or 1. Unmuting goes to full volume, not to an
 * earlier level.
 */
#include "menus/seskontrol.hpp"

#include "engine/Runtime.hpp"

void seskontrol::kapat() { runtime().app().listener_volume = 0; }

void seskontrol::ac() { runtime().app().listener_volume = 1; }

void seskontrol::describe(engine::Schema<seskontrol>& s) {
    s.handler("kapat", &seskontrol::kapat).handler("ac", &seskontrol::ac);
}
CURBSIDE_COMPONENT(seskontrol)
