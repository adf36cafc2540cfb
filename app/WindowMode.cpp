/*
 * Runs the game in a window, from a recording or as an offscreen screenshot. The commands strip
 * their named options from the word list first, so that the words left can be counted and read by
 * position, the command word being at index 0. The runtime comes from the make_game callback and
 * is built only after the arguments have passed. Windowed runs share one path that boots the first
 * scene of the build list, runs the window and shuts down; a screenshot loads the scene it is
 * given instead. Bad arguments return 2, a scene that does not load returns 1.
 */
#include "app/WindowMode.hpp"

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/Runtime.hpp"
#include "frontend/Frontend.hpp"

namespace app {

bool take_flag(std::vector<std::string>& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
}

namespace {

// Takes "--name VALUE" out of the arguments.
bool take_value(std::vector<std::string>& args, const std::string& name, std::string& value,
                bool& bad) {
    // bad is set here but not cleared, so a command can make several calls and test it once
    // afterwards. When the name is absent, value keeps what the caller put there, which is how a
    // default such as "1280x720" survives.
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    if (it + 1 == args.end()) {
        std::cerr << "curbside: " << name << " needs a value\n";
        bad = true;
        return false;
    }
    value = *(it + 1);
    args.erase(it, it + 2);
    return true;
}

// The services' own files (the consent answer, review answers, logs, the leaderboard) of a
// run that must change nobody's game: kept in a folder of its own, removed at the end.
struct ScratchServiceFiles {
    std::string folder;
    ScratchServiceFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "curbside-shot-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name only after it
        // succeeds. On failure folder stays empty and the destructor has nothing to remove.
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScratchServiceFiles() {
        // With an error_code a failed removal is reported there instead of thrown, which in a
        // destructor would end the program.
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

bool boot(engine::Runtime& rt) {
    std::string errors;
    if (rt.build_list().empty() || !rt.load_scene_now(rt.build_list().front(), errors)) {
        std::cerr << errors << "\n";
        return false;
    }
    return true;
}

int windowed(const WindowCommands& c, const frontend::WindowOptions& o, const std::string& save) {
    auto rt = c.make_game(save);
    rt->log().set_capture(false);
    if (!boot(*rt)) return 1;
    int code = frontend::run_window(*rt, o);
    rt->shutdown();
    return code;
}

}  // namespace

int play_default(const WindowCommands& c) {
    std::string why;
    if (!frontend::display_available(why)) {
        std::cout << "No display to open a window on (" << why
                  << "); playing the headless demo instead.\n";
        return c.headless_demo();
    }
    return windowed(c, {}, c.save.empty() ? c.player_save : c.save);
}

int play_command(const WindowCommands& c, std::vector<std::string> args) {
    bool bad = false;
    frontend::WindowOptions o;
    // --record goes first because it takes the next word whatever it is: `--record --headless`
    // names a file called --headless.
    take_value(args, "--record", o.record, bad);
    bool headless = take_flag(args, "--headless");
    if (bad) return 2;
    if (args.size() > 1) {
        char* end = nullptr;
        o.max_seconds = std::strtod(args[1].c_str(), &end);
        // *end catches trailing text such as "10s". The comparison is negated so that NaN, for
        // which >= 0 is false, is turned away too.
        if (!end || *end || !(o.max_seconds >= 0)) {
            std::cerr << "curbside play: SECONDS must be a number of seconds\n";
            return 2;
        }
    }
    std::string why;
    // With --headless the display is not probed, so why stays empty and the message below leaves
    // it out.
    if (headless || !frontend::display_available(why)) {
        if (!o.record.empty()) {
            std::cerr << "curbside play: recording needs a window"
                      << (headless ? "" : " (no display: " + why + ")") << "\n";
            return 2;
        }
        return c.headless_play(args);
    }
    return windowed(c, o, c.save.empty() ? c.player_save : c.save);
}

int replay_command(const WindowCommands& c, std::vector<std::string> args) {
    bool headless = take_flag(args, "--headless"), bad = false;
    std::string record;
    take_value(args, "--record", record, bad);
    if (bad) return 2;
    if (args.size() != 2) {
        std::cerr << "usage: curbside replay FILE [--headless | --record FILE]\n";
        return 2;
    }
    std::string save = c.save.empty() ? c.player_save : c.save;
    std::string why;
    if (!headless && frontend::display_available(why)) {
        frontend::WindowOptions o;
        o.replay = args[1];
        o.record = record;
        return windowed(c, o, save);
    }
    if (!record.empty()) {
        std::cerr << "curbside replay: --record needs a window\n";
        return 2;
    }
    auto rt = c.make_game(save);
    rt->log().set_capture(false);
    if (!boot(*rt)) return 1;
    std::string error;
    bool ok = frontend::replay_headless(*rt, args[1], error);
    rt->shutdown();
    if (!ok) {
        std::cerr << "curbside replay: " << error << "\n";
        return 2;
    }
    return 0;
}

int shot_command(const WindowCommands& c, std::vector<std::string> args) {
    bool bad = false;
    std::string frames_text = "30", size_text = "1280x720", replay;
    take_value(args, "--frames", frames_text, bad);
    take_value(args, "--replay", replay, bad);
    take_value(args, "--size", size_text, bad);
    if (bad || args.size() != 3) {
        std::cerr << "usage: curbside shot SCENE OUT.png [--frames N] [--size WxH] [--replay FILE] "
                     "[--save PATH]\n";
        return 2;
    }
    int frames = 0, w = 0, h = 0;
    char x = 0;
    try {
        frames = std::stoi(frames_text);
    } catch (...) {
        // Text that is not a number becomes -1, so the check below reports it like a negative
        // count.
        frames = -1;
    }
    // "1280x720" is read as 1280, 'x' and 720. Both sides must lie between 16 and 8192, ends
    // included.
    if (std::sscanf(size_text.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 16 || h < 16 ||
        w > 8192 || h > 8192 || frames < 0) {
        std::cerr << "curbside shot: --frames needs a count and --size WIDTHxHEIGHT\n";
        return 2;
    }
    // A fresh save unless one is named: a screenshot changes nobody's game, nor answers
    // the player's consent form.
    std::optional<ScratchServiceFiles> scratch;
    // Must come before make_game, so that XDG_DATA_HOME already names the scratch folder when the
    // runtime is built. Declared before rt, it is destroyed after it, so the folder is removed
    // only once the runtime is gone.
    if (c.save.empty()) scratch.emplace();
    auto rt = c.make_game(c.save);
    rt->log().set_capture(false);
    std::string errors, error;
    if (!rt->load_scene_now(args[1], errors)) {
        std::cerr << (errors.empty() ? "curbside shot: no scene " + args[1] : errors) << "\n";
        return 1;
    }
    // A recorded play from that scene on, then the frames.
    if (!replay.empty() && !frontend::replay_headless(*rt, replay, error)) {
        std::cerr << "curbside shot: " << error << "\n";
        return 2;
    }
    if (!frontend::render_shot(*rt, args[2], frames, w, h, error)) {
        std::cerr << "curbside shot: " << error << "\n";
        return 1;
    }
    std::cout << "Wrote " << args[2] << " (" << w << "x" << h << ", scene '" << rt->active_scene()
              << "' after " << frames << " frames)\n";
    return 0;
}

}  // namespace app
