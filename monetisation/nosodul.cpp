/*
 * Swaps two scene objects when the video completes: the offer off, the nitro on.
 */
#include "monetisation/nosodul.hpp"

void nosodul::describe(engine::Schema<nosodul>& s) {
    describe_shape(s);
    s.field("odul", &nosodul::odul).field("nos", &nosodul::nos);
    describe_handlers(s);
}

void nosodul::grant() {
    engine::set_active(odul, false);
    engine::set_active(nos, true);
}

CURBSIDE_COMPONENT(nosodul)
