// The minutes-and-seconds countdown that level clocks step each frame: the seconds run down
// and the clock shows face(minutes, seconds); at zero seconds a minute is taken (the clock is
// not redrawn that frame), and with none left the clock stops at 0:00. Returns true once the
// time is out, and on every later step.
#pragma once
#include <string>

#include "engine/Widgets.hpp"

template <class Face>
bool count_down(float& minutes, float& seconds, float delta, engine::Text* clock, Face face) {
    if (seconds > 0) {
        seconds -= delta;
        if (clock) clock->text = face(minutes, seconds);
    } else {
        seconds = 59;
        if (minutes >= 1) {
            minutes -= 1;
        } else {
            minutes = 0;
            seconds = 0;
            if (clock) clock->text = "0:00";
        }
    }
    return minutes <= 0 && seconds <= 0;
}
