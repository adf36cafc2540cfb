/*
 * Chooses between two objects on start from one stored flag, so exactly one of them is asked to
 * show.
 */
#include "menus/kontrol.hpp"

#include "engine/Store.hpp"

void kontrol::on_start() {
    const bool registered = store().get_int("giris") == 1;
    engine::set_active(kayit, !registered);
    engine::set_active(garaj, registered);
}

// Only stores the flag; the panels change when on_start next reads it.
void kontrol::kayityap() {
    store().set_int("giris", 1);
    store().flush();
}

void kontrol::describe(engine::Schema<kontrol>& s) {
    s.field("kayit", &kontrol::kayit)
        .field("garaj", &kontrol::garaj)
        .handler("kayityap", &kontrol::kayityap);
}
CURBSIDE_COMPONENT(kontrol)
