/*
 * Starts a sequence that switches the canvas off, waits 0.2 seconds and switches it on again.
 */
#include "mission/kapatac.hpp"

void kapatac::describe(engine::Schema<kapatac>& s) { s.field("canvas", &kapatac::canvas); }

void kapatac::on_start() { start_sequence("gecikme", gecikme()); }

engine::Sequence kapatac::gecikme() {
    engine::set_active(canvas, false);
    co_await engine::seconds(0.2);
    engine::set_active(canvas, true);
}

CURBSIDE_COMPONENT(kapatac)
