#include "mission/alarm.hpp"

void alarm::describe(engine::Schema<alarm>& s) {
    s.field("sehir", &alarm::sehir).field("ates", &alarm::ates);
}

void alarm::on_trigger_enter(const engine::Contact& c) {
    if (c.other_tag() != "Player") return;
    if (auto* siren = sehir.get()) siren->play();
    if (auto* fire = ates.get()) fire->emitting = true;
}

// The C library's alarm() hides the class's plain name here, so it is registered by hand.
[[maybe_unused]] static const bool curbside_registered_alarm =
    ::engine::register_component<class alarm>("alarm");
