// The blink timer every light controller runs each frame while a green or arrow blinks: end
// the blinking once it has blinked maxFlickCount times, else count the frame down and toggle
// when the time has gone below zero (at most one toggle a frame).
#pragma once

template <class Controller>
void run_blink_timer(Controller& c, float frame_time) {
    if (!c.greenFlicking) return;
    if (c.currentFlickCount >= c.maxFlickCount) {
        c.EndFlick();
        return;
    }
    c.currentFlickRate -= frame_time;
    if (c.currentFlickRate < 0) c.Flick();
}
