/*
 * Applies the `kontrol` flag to the canvas's active state at start.
 */
#include "mission/kapat.hpp"

void kapat::describe(engine::Schema<kapat>& s) {
    s.field("kontrol", &kapat::kontrol).field("canvas", &kapat::canvas);
}

void kapat::on_start() { engine::set_active(canvas, kontrol); }

CURBSIDE_COMPONENT(kapat)
