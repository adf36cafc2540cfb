/*
 * Keeps the sum of two fields up to date and logs it on request.
 */
#include "menus/tests.hpp"

#include "engine/Log.hpp"

void tests::on_start() {
    // Added up here too, so the line logged on start already holds the sum, 15 with the default 10
    // and 5.
    sonuc = sayi1 + sayi2;
    log().info("Sonuc" + engine::number_text(sonuc));
}

void tests::on_frame() { sonuc = sayi1 + sayi2; }

void tests::butonadi() { log().info("Sonuc" + engine::number_text(sonuc)); }

void tests::describe(engine::Schema<tests>& s) {
    s.field("sayi1", &tests::sayi1)
        .field("sayi2", &tests::sayi2)
        .field("sonuc", &tests::sonuc)
        .handler("butonadi", &tests::butonadi);
}
CURBSIDE_COMPONENT(tests)
