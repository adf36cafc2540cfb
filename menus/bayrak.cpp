/*
 * Reads the saved flag number once on start and leaves the range check to show_picture. Any
 * "giris" value other than 1 counts as no profile.
 */
#include "menus/bayrak.hpp"

#include "engine/Store.hpp"
#include "menus/ProfilePictures.hpp"

void bayrak::on_start() {
    if (store().get_int("giris") != 1) return;
    show_picture(defaulpol.get(), flags, store().get_int("bayrak"), "flag", log());
}

void bayrak::describe(engine::Schema<bayrak>& s) {
    s.field("defaulpol", &bayrak::defaulpol).field("flags", &bayrak::flags);
}
CURBSIDE_COMPONENT(bayrak)
