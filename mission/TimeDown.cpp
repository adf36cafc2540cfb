#include "mission/TimeDown.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"

void TimeDown::describe(engine::Schema<TimeDown>& s) {
    s.field("_text", &TimeDown::_text)
        .field("seconds", &TimeDown::seconds)
        .field("minutes", &TimeDown::minutes)
        .field("failmenu", &TimeDown::failmenu)
        .field("ses", &TimeDown::ses);
}

void TimeDown::on_frame() {
    if (seconds > 0) {
        seconds -= time().delta;
        // The last frame's step can take the seconds just below zero; the clock shows 0
        // there, never "0:-1".
        const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0f)));
        if (auto* t = _text.get())
            t->text = engine::number_text(minutes) + ":" + std::to_string(whole);
    } else {
        seconds = 59;
        if (minutes >= 1) {
            minutes -= 1;
        } else {
            minutes = 0;
            seconds = 0;
            if (auto* t = _text.get()) t->text = "0:00";
        }
    }
    if (minutes <= 0 && seconds <= 0) {
        log().info("süre bitti");
        engine::set_active(failmenu, true);
    }
}

CURBSIDE_COMPONENT(TimeDown)
