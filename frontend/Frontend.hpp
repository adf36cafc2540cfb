// The game in a window, and the pieces it is made of that run without one: replaying a
// recorded play, rendering a screen offscreen, writing PNG files. The engine knows nothing
// of this; app/ hands the runtime over.
#pragma once
#include <SDL.h>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Runtime;
class SceneObject;
}  // namespace engine

namespace frontend {

struct WindowOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    std::string record;      // write every input with each frame's duration here
    std::string replay;      // play these inputs back instead of the player's
    double max_seconds = 0;  // stop after this much game time (0: until the game quits)
};

// Whether a window can be opened here; why not otherwise.
bool display_available(std::string& why);

// Opens the window and plays until the game quits or the window is closed. Returns the exit
// code; the caller shuts the runtime down.
int run_window(engine::Runtime& rt, const WindowOptions& o);

// Plays a recorded input file back without a window. False when the file cannot be read.
bool replay_headless(engine::Runtime& rt, const std::string& file, std::string& error);

// Runs frames frames of 1/60 s and renders the last one into a w x h PNG with the software
// renderer, no display needed.
bool render_shot(engine::Runtime& rt, const std::string& png, int frames, int w, int h,
                 std::string& error);

// Renders the runtime's present state into a new surface (RGBA8888) of w x h pixels; without
// the interface, only the world.
SDL_Surface* render_surface(engine::Runtime& rt, int w, int h, bool with_interface = true);

bool save_png(SDL_Surface* s, const std::string& path, std::string& error);

class Renderer;
// What a click at (x, y), in reference units, lands on in the renderer's last picture: the
// widget to press, or nothing (a backdrop or panel in front of everything under the point).
engine::SceneObject* widget_at(const Renderer& view, float x, float y);

// One recorded frame: the inputs given before it and its duration.
struct RecordedFrame {
    std::vector<std::string> events;  // "key down A", "click PATH", ...
    float dt = 0;
};
bool read_recording(std::istream& in, std::vector<RecordedFrame>& frames, std::string& error);
// Applies one recorded event to the runtime (the window does the same with the player's).
void apply_event(engine::Runtime& rt, const std::string& event);

}  // namespace frontend
