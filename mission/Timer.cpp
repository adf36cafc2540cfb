/*
 * Measures the time since on_start and writes it to a label. Each frame works from the game clock
 * and the stored start instead of adding up frame times, so no error builds up from frame to
 * frame.
 */
#include "mission/Timer.hpp"

#include <cmath>
#include <cstdio>

#include "engine/Runtime.hpp"

void Timer::describe(engine::Schema<Timer>& s) {
    s.field("timerLabel", &Timer::timerLabel)
        .field("timecount", &Timer::timecount)
        .field("time", &Timer::time)
        .field("starttime", &Timer::starttime)
        .field("fraction", &Timer::fraction)
        .field("minutes", &Timer::minutes)
        .field("seconds", &Timer::seconds);
}

std::string timer_text(int minutes, int seconds, int hundredths) {
    char buf[48];
    // Three ints of up to 11 characters, two separators of 3 and the end mark need 40 bytes at
    // most.
    std::snprintf(buf, sizeof buf, "%02d : %02d : %02d", minutes, seconds, hundredths);
    return buf;
}

// The field `time` hides the inherited time(), hence the Component:: prefix.
void Timer::on_start() { starttime = static_cast<float>(Component::time().time); }

void Timer::on_frame() {
    timecount = static_cast<float>(Component::time().time) - starttime;
    minutes = static_cast<int>(std::floor(timecount / 60));
    seconds = static_cast<int>(std::floor(std::fmod(timecount, 60.0f)));
    // At timecount 65.5 the three parts are 1, 5 and 50.
    fraction = static_cast<int>(std::floor(std::fmod(timecount * 100, 100.0f)));
    if (auto* t = timerLabel.get()) t->text = timer_text(minutes, seconds, fraction);
}

CURBSIDE_COMPONENT(Timer)
