/*
 * Turns queued input into per-frame state: the queue calls fill the next_ fields, and begin_frame
 * moves them into what the getters read.
 */
#include "engine/Input.hpp"

#include <cmath>

namespace engine {

void Input::Switches::begin_frame() {
    down.clear();
    up.clear();
    for (const auto& k : next_down) {
        // A repeated down for a held key inserts nothing, so it is no second press.
        if (on.insert(k).second) down.insert(k);
    }
    // Ups run after downs, so a tap queued within one frame reads as pressed and released, but not
    // held.
    for (const auto& k : next_up) {
        if (on.erase(k)) up.insert(k);
    }
    next_down.clear();
    next_up.clear();
}

void Input::queue_mouse_move(float x, float y) {
    // A damaged position (a broken recording) is dropped rather than handed to the game.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    next_x_ = x;
    next_y_ = y;
    next_moved_ = true;
}

void Input::queue_screen(float width, float height) {
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height)) return;
    screen_w_ = width;
    screen_h_ = height;
}

void Input::begin_frame() {
    keys_.begin_frame();
    buttons_.begin_frame();
    // The first position counts as a move even at (0, 0).
    moved_ = next_moved_ && (!seen_ || next_x_ != mouse_x_ || next_y_ != mouse_y_);
    if (next_moved_) {
        mouse_x_ = next_x_;
        mouse_y_ = next_y_;
        seen_ = true;
    }
    next_moved_ = false;
    wheel_ = std::isfinite(next_wheel_) ? next_wheel_ : 0;
    next_wheel_ = 0;
}

}  // namespace engine
