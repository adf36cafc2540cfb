// Keyboard and mouse state for the frame being run. Keys are named as on the keyboard:
// "Escape", "Space", "Return", "A".."Z", "0".."9", "Left", "Right", "Up", "Down". Mouse
// buttons are "Left", "Right" and "Middle"; they are kept apart from the keys of those names.
//
// The mouse pointer is given in the interface's reference units: the canvas that the widgets
// are laid out on (canvas_rect in engine/WidgetsLayout.hpp), origin at its top left, y down.
// The screen's size is given in the same units, so a game view can tell where its middle is.
// A click that the window hands to a widget never reaches the game as a button press.
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace engine {

class Input {
  public:
    // True in the frame in which the key went down.
    bool pressed(std::string_view key) const { return keys_.pressed(key); }
    // True in the frame in which the key went up.
    bool released(std::string_view key) const { return keys_.released(key); }
    // True while the key is held, including the frame it went down.
    bool held(std::string_view key) const { return keys_.held(key); }

    // The same for the mouse buttons.
    bool mouse_pressed(std::string_view button) const { return buttons_.pressed(button); }
    bool mouse_released(std::string_view button) const { return buttons_.released(button); }
    bool mouse_held(std::string_view button) const { return buttons_.held(button); }
    // Where the pointer is; (0, 0) until it has been seen.
    float mouse_x() const { return mouse_x_; }
    float mouse_y() const { return mouse_y_; }
    // True in a frame in which the pointer moved to a new place.
    bool mouse_moved() const { return moved_; }
    // Whether the pointer has ever been seen over the screen.
    bool has_mouse() const { return seen_; }
    // Notches the wheel turned in this frame: positive away from the player.
    float wheel() const { return wheel_; }
    // The screen in reference units (1280 x 720 until the window says otherwise).
    float screen_width() const { return screen_w_; }
    float screen_height() const { return screen_h_; }

    // Queue changes for the next frame (the window, the scenario runner).
    void queue_down(std::string key) { keys_.next_down.insert(std::move(key)); }
    void queue_up(std::string key) { keys_.next_up.insert(std::move(key)); }
    void queue_mouse_down(std::string button) { buttons_.next_down.insert(std::move(button)); }
    void queue_mouse_up(std::string button) { buttons_.next_up.insert(std::move(button)); }
    // The latest position queued before a frame is the one it sees.
    void queue_mouse_move(float x, float y);
    void queue_wheel(float notches) { next_wheel_ += notches; }
    // The screen's size holds from now on (the window tells it when it changes).
    void queue_screen(float width, float height);

    // Called by the runtime at the start of a frame: queued changes become this frame's.
    void begin_frame();

  private:
    struct Switches {
        std::set<std::string, std::less<>> down, up, on, next_down, next_up;
        bool pressed(std::string_view k) const { return down.count(k) != 0; }
        bool released(std::string_view k) const { return up.count(k) != 0; }
        bool held(std::string_view k) const { return on.count(k) != 0; }
        void begin_frame();
    };

    Switches keys_, buttons_;
    float mouse_x_ = 0, mouse_y_ = 0, next_x_ = 0, next_y_ = 0;
    bool moved_ = false, next_moved_ = false, seen_ = false;
    float wheel_ = 0, next_wheel_ = 0;
    float screen_w_ = 1280, screen_h_ = 720;
};

}  // namespace engine
