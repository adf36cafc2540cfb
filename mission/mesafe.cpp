/*
 * Measures the distance to a target each frame and runs a countdown while it is too large. Two
 * seconds after the start, gecikme looks up the vehicle controller and raises the flag that lets
 * on_frame work. From then on each frame either starts one more sayac sequence or stops them and
 * restores the time, so both share timeLeft.
 */
#include "mission/mesafe.hpp"

#include <cmath>
#include <string>

#include "engine/Runtime.hpp"

void mesafe::describe(engine::Schema<mesafe>& s) {
    s.field("other", &mesafe::other)
        .field("araba", &mesafe::araba)
        .field("timeLeft", &mesafe::timeLeft)
        .field("text", &mesafe::text)
        .field("mesafes", &mesafe::mesafes)
        .field("over", &mesafe::over)
        .field("bilgis", &mesafe::bilgis)
        .field("saydir", &mesafe::saydir)
        .field("ses", &mesafe::ses)
        .field("dosya", &mesafe::dosya)
        .field("ilk", &mesafe::ilk)
        .field("takipmodu", &mesafe::takipmodu)
        .field("mukemmel", &mesafe::mukemmel);
}

void mesafe::on_start() { start_sequence("gecikme", gecikme()); }

// By then the level has placed the player's vehicle.
engine::Sequence mesafe::gecikme() {
    co_await engine::seconds(2);
    if (auto* controller = runtime().find_component<VehicleController>()) {
        araba = engine::Ref<VehicleController>(controller);
        other = engine::ObjectRef(&controller->object());
    }
    ilk = true;
}

void mesafe::on_frame() {
    if (!ilk || !other) return;
    const float d = engine::distance(other->position(), object().position());
    if (auto* t = mesafes.get()) t->text = engine::number_text(d);
    if (d >= kTooFar) {
        engine::set_active(bilgis, true);
        start_sequence("sayac", sayac());
    } else {
        engine::set_active(bilgis, false);
        // Sequences still in their one-second wait have to go too, or they would take time off the
        // restored 10.
        stop_sequences("sayac");
        timeLeft = 10;
    }
    if (takipmodu) engine::set_active(mukemmel, d <= kPerfect);
}

// One is started every frame the vehicle is too far, so the countdown runs a second behind
// the distance and at the game's speed.
engine::Sequence mesafe::sayac() {
    co_await engine::seconds(1);
    // Each sequence takes off one frame's delta and ends: at 60 frames a second, sixty of them
    // together remove about 1.
    timeLeft -= time().delta;
    // Halves round to the even neighbour.
    if (auto* t = text.get())
        t->text = std::to_string(static_cast<long long>(std::nearbyint(timeLeft)));
    if (timeLeft > 0) co_return;
    engine::set_active(over, true);
    timeLeft = 0;
    saydir = false;
    if (auto* sound = ses.get()) sound->stop();
    engine::set_active(bilgis, false);
    if (auto* watch = dosya.get()) watch->set_enabled(false);
}

CURBSIDE_COMPONENT(mesafe)
