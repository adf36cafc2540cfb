/*
 * Runs the level clock by handing the frame time, the clock's text and a formatter to count_down
 * every frame. Once that call reports the time as out, the failure panel is switched on.
 */
#include "mission/TimeDown.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "mission/Countdown.hpp"

void TimeDown::describe(engine::Schema<TimeDown>& s) {
    s.field("_text", &TimeDown::_text)
        .field("seconds", &TimeDown::seconds)
        .field("minutes", &TimeDown::minutes)
        .field("failmenu", &TimeDown::failmenu)
        .field("ses", &TimeDown::ses);
}

void TimeDown::on_frame() {
    bool out = count_down(minutes, seconds, time().delta, _text.get(), [](float m, float s) {
        // The last frame's step can take the seconds just below zero; the clock shows 0
        // there, never "0:-1".
        const auto whole = static_cast<long long>(std::floor(std::max(s, 0.0f)));
        // Seconds are floored, not rounded: s = 7.9 gives 7 after the colon.
        return engine::number_text(m) + ":" + std::to_string(whole);
    });
    if (out) {
        log().info("süre bitti");
        engine::set_active(failmenu, true);
    }
}

CURBSIDE_COMPONENT(TimeDown)
