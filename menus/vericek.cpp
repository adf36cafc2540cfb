/*
 * Copies the saved profile values into the card's widgets; on_start and the registered guncelle
 * handler share one refill, so a later call shows what the store holds by then.
 */
#include "menus/vericek.hpp"

#include "engine/Store.hpp"
#include "menus/ProfilePictures.hpp"

void vericek::on_start() { guncelle(); }

void vericek::guncelle() {
    show_picture(defaulpol.get(), flags, store().get_int("bayrak"), "flag", log());
    show_picture(defaulav.get(), avatars, store().get_int("avatar"), "avatar", log());
    // Nothing raises "guc" yet, so this is the first marker.
    int g = store().get_int("guc");
    // A number outside the list, or an empty list, lights no marker; markers already lit are left
    // on.
    if (g >= 0 && g < static_cast<int>(deneyim.size())) engine::set_active(deneyim[g], true);
    if (auto* t = isim.get()) t->text = store().get_string("name");
}

void vericek::describe(engine::Schema<vericek>& s) {
    s.field("defaulpol", &vericek::defaulpol)
        .field("defaulav", &vericek::defaulav)
        .field("isim", &vericek::isim)
        .field("flags", &vericek::flags)
        .field("avatars", &vericek::avatars)
        .field("deneyim", &vericek::deneyim)
        .handler("guncelle", &vericek::guncelle);
}
CURBSIDE_COMPONENT(vericek)
