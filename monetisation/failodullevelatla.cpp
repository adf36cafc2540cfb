/*
 * Grants by playing a sound, spending the offer button and enabling the next-level button; a
 * missing reference is skipped and the others still take effect.
 */
#include "monetisation/failodullevelatla.hpp"

void failodullevelatla::describe(engine::Schema<failodullevelatla>& s) {
    describe_shape(s);
    s.field("odul", &failodullevelatla::odul)
        .field("levelgec", &failodullevelatla::levelgec)
        .field("ses", &failodullevelatla::ses);
    describe_handlers(s);
}

void failodullevelatla::grant() {
    if (auto* a = ses.get()) a->play();
    if (auto* b = odul.get()) b->interactable = false;
    if (auto* b = levelgec.get()) b->interactable = true;
}

CURBSIDE_COMPONENT(failodullevelatla)
