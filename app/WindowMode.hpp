// The commands that open the game in a window or draw it: playing in a window (with a
// recording of the inputs), replaying a recording, offscreen screenshots.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace app {

struct WindowCommands {
    // A game runtime on a save file ("" for a fresh save kept in memory).
    std::function<std::unique_ptr<engine::Runtime>(const std::string& save)> make_game;
    std::string save;                    // the --save option
    std::string player_save;             // the player's own save file
    std::function<int()> headless_demo;  // the game without a window, as before
    // `play` without a window, given the command's arguments without the window's options.
    std::function<int(const std::vector<std::string>& args)> headless_play;
};

// `curbside` with no command: the window on the player's save, or where no display can be
// opened one line saying so and the headless demo.
int play_default(const WindowCommands& c);
// `play [SECONDS] [--record FILE] [--headless]`.
int play_command(const WindowCommands& c, std::vector<std::string> args);
// `replay FILE [--headless]`.
int replay_command(const WindowCommands& c, std::vector<std::string> args);
// `shot SCENE OUT.png [--frames N] [--size WxH]`.
int shot_command(const WindowCommands& c, std::vector<std::string> args);

// Takes a flag out of the arguments; true when it was there.
bool take_flag(std::vector<std::string>& args, const std::string& flag);

}  // namespace app
