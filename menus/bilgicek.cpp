/*
 * Copies the stored name into the label on start only; later renames do not reach it by
 * themselves.
 */
#include "menus/bilgicek.hpp"

#include "engine/Store.hpp"

void bilgicek::on_start() {
    if (auto* t = isim.get()) t->text = store().get_string("name");
}

void bilgicek::describe(engine::Schema<bilgicek>& s) { s.field("isim", &bilgicek::isim); }
CURBSIDE_COMPONENT(bilgicek)
