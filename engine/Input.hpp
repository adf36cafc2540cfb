// Keyboard state for the frame being run. Keys are named as on the keyboard: "Escape",
// "Space", "Return", "A".."Z", "0".."9", "Left", "Right", "Up", "Down".
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace engine {

class Input {
  public:
    // True in the frame in which the key went down.
    bool pressed(std::string_view key) const { return down_.count(key) != 0; }
    // True in the frame in which the key went up.
    bool released(std::string_view key) const { return up_.count(key) != 0; }
    // True while the key is held, including the frame it went down.
    bool held(std::string_view key) const { return held_.count(key) != 0; }

    // Queue changes for the next frame (the window, the scenario runner).
    void queue_down(std::string key) { next_down_.insert(std::move(key)); }
    void queue_up(std::string key) { next_up_.insert(std::move(key)); }

    // Called by the runtime at the start of a frame: queued changes become this frame's.
    void begin_frame();

  private:
    std::set<std::string, std::less<>> down_, up_, held_, next_down_, next_up_;
};

}  // namespace engine
