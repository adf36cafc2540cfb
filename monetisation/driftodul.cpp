/*
 * Grants by spending the offer button, doubling the saved "drift" value and showing the result; a
 * missing sound, button or text is skipped.
 */
#include "monetisation/driftodul.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

void driftodul::describe(engine::Schema<driftodul>& s) {
    describe_shape(s);
    s.field("odul", &driftodul::odul)
        .field("parax", &driftodul::parax)
        .field("ses", &driftodul::ses);
    describe_handlers(s);
}

void driftodul::grant() {
    if (auto* a = ses.get()) a->play();
    if (auto* b = odul.get()) b->interactable = false;
    // Doubling a large reward must not wrap it round to a negative number.
    const std::int64_t twice = std::int64_t{store().get_int("drift")} * 2;
    // A saved 250 becomes 500; a saved 1500000000 doubles to 3000000000 in 64 bits and is held at
    // 2147483647.
    const int doubled = static_cast<int>(std::clamp<std::int64_t>(twice, INT32_MIN, INT32_MAX));
    store().set_int("drift", doubled);
    if (auto* t = parax.get()) t->text = std::to_string(doubled);
}

CURBSIDE_COMPONENT(driftodul)
