/*
 * Grants by spending the offer button and adding the coins straight to the saved "Coins" value, so
 * no wallet object has to exist in the scene.
 */
#include "monetisation/levelpara.hpp"

#include "core/T_Money.hpp"

void levelpara::describe(engine::Schema<levelpara>& s) {
    describe_shape(s);
    s.field("odul", &levelpara::odul)
        .field("parax", &levelpara::parax)
        .field("ses", &levelpara::ses);
    describe_handlers(s);
}

void levelpara::grant() {
    if (auto* a = ses.get()) a->play();
    if (auto* b = odul.get()) b->interactable = false;
    if (auto* t = parax.get()) t->text = "2000";
    store().set_int("Coins", T_Money::add_wrapping(store().get_int("Coins"), 1000));
}

CURBSIDE_COMPONENT(levelpara)
