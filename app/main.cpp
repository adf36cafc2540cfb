// curbside: plays the game, runs scenario files, checks scene files, inspects the save.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/WindowMode.hpp"
#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/SaveFile.hpp"
#include "engine/Scenario.hpp"
#include "engine/WidgetsLayout.hpp"

namespace fs = std::filesystem;

namespace {

const char* kHelp = R"(usage: curbside [--save PATH] [--data DIR] [COMMAND ...]

Commands:
  (none)                     play the game in a window on the save file; where no display can
                             be opened, say so and play the headless demo
  --headless                 play the game headless: boot through the start-up scene into the
                             menu and play the bundled demo (a car level), printing as it goes.
                             The demo always plays on a fresh save of its own: a save named
                             with --save is neither read nor changed.
  play [SECONDS] [--record FILE] [--headless]
                             play in a window on the save file (until it quits, or for SECONDS
                             of game time); --record writes every input with each frame's
                             duration to FILE; --headless runs it against the wall clock with
                             no window
  replay FILE [--headless | --record OUT]
                             play a recorded input file back (in a window, or without one);
                             in a window --record writes what it plays to OUT
  shot SCENE OUT.png [--frames N] [--size WxH] [--replay FILE]
                             draw SCENE after N frames (default 30) into a PNG (default
                             1280x720) offscreen, on a fresh save unless --save is given;
                             --replay plays a recording from SCENE on first
  run FILE...                run scenario files; ends with "N passed, M failed"
  check-scenes [FILE...]     check every scene and template file (or the files named)
  components                 list every component type with its fields and handlers
  save dump                  print the saved state, one "TYPE KEY VALUE" line per key
  save set TYPE KEY VALUE    set one saved value (TYPE is int, float or string)

Options:
  --save PATH   the save file (default: $CURBSIDE_SAVE, else the user's data folder)
  --data DIR    the folder holding scenes/ (default: found beside the executable)
  --log PATH    write the log to a file instead of standard error
  --set NAME=VALUE  a setting (device folders, service identifiers), e.g.
                --set folders.plates=/home/me/Pictures/plates
  --help        this text
)";

// On Linux /proc/self/exe links to the running binary, so its folder is found however the program
// was started, through PATH or by a relative name.
std::string executable_dir() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

// The data folder: the option, $CURBSIDE_DATA, beside the executable, under the install
// prefix, or the source tree the executable was built from. Never the current folder.
std::string find_data_dir(const std::string& option) {
    std::vector<fs::path> candidates;
    // An explicit --data is taken as it stands, without looking for scenes/build.json, so a
    // mistyped folder is not quietly replaced by another candidate.
    if (!option.empty()) return option;
    if (const char* env = std::getenv("CURBSIDE_DATA")) candidates.emplace_back(env);
    fs::path exe = executable_dir();
    candidates.push_back(exe);
    candidates.push_back(exe / ".." / "share" / "curbside");
    candidates.emplace_back(CURBSIDE_INSTALL_DATA);
    candidates.emplace_back(CURBSIDE_SOURCE_DATA);
    // The first candidate holding scenes/build.json wins, so the order above is the order of
    // preference. weakly_canonical resolves the ".." in the share path: a binary in /opt/bin gives
    // /opt/share/curbside.
    for (const auto& c : candidates)
        if (fs::exists(c / "scenes" / "build.json")) return fs::weakly_canonical(c).string();
    return CURBSIDE_SOURCE_DATA;
}

// The command line split up. An empty save, data or log counts as not given, and settings keep the
// order they were typed in. args holds the remaining words, including options such as --record
// that belong to a single command.
struct Options {
    std::string save;
    std::string data;
    std::string log;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> args;
};

bool parse_options(int argc, char** argv, Options& o) {
    // These options are recognised anywhere on the line, so `--save FILE play` and `play --save
    // FILE` come to the same. A repeated --save, --data or --log replaces the earlier value, while
    // --set entries add up.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            std::exit(0);
        }
        bool valued = a == "--save" || a == "--data" || a == "--log" || a == "--set";
        // A valued option takes the next word whatever it looks like: `--log --help` names a log
        // file called --help and prints no help.
        if (valued && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--set") {
                // Only the first '=' splits, so `a=b=c` sets a to "b=c". The value may be empty,
                // the name may not.
                auto eq = v.find('=');
                if (eq == std::string::npos || eq == 0) {
                    std::cerr << "curbside: --set needs NAME=VALUE\n";
                    return false;
                }
                o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            } else if (a == "--save" && v.empty()) {
                // Elsewhere an empty save string means that --save was not given, so letting an
                // empty path through would quietly select a different save.
                std::cerr << "curbside: --save needs a file path, found ''\n";
                return false;
            } else {
                (a == "--save" ? o.save : a == "--data" ? o.data : o.log) = v;
            }
            continue;
        }
        if (valued) {
            std::cerr << "curbside: " << a << " needs a value\n";
            return false;
        }
        o.args.push_back(a);
    }
    return true;
}

// The log file stays open for the whole process.
std::FILE* log_file(const Options& o) {
    static std::FILE* f = nullptr;
    // Once opened, the same stream is handed to each later runtime. Without --log this returns
    // null and make_runtime leaves the log's own stream in place. Mode "a" adds to an existing
    // file instead of emptying it.
    if (!f && !o.log.empty()) {
        f = std::fopen(o.log.c_str(), "a");
        if (!f) std::cerr << "curbside: cannot write the log to " << o.log << "\n";
    }
    return f;
}

// Builds a runtime in a fixed order: log, scenes folder, settings, project, store, and the
// extensions last, so that they are installed on a runtime that has all the rest. With an empty
// save no store is opened here and no save file is touched.
std::unique_ptr<engine::Runtime> make_runtime(const Options& o, engine::RunMode mode,
                                              const std::string& save) {
    auto rt = std::make_unique<engine::Runtime>();
    if (std::FILE* f = log_file(o)) rt->log().set_stream(f);
    std::string data = find_data_dir(o.data);
    rt->set_scenes_folder((fs::path(data) / "scenes").string());
    rt->app().set_setting("data", data);
    for (const auto& [k, v] : o.settings) rt->app().set_setting(k, v);
    rt->load_project();
    if (!save.empty()) {
        auto store = std::make_unique<engine::Store>();
        store->open(save, rt->log());
        rt->set_store(std::move(store));
    }
    engine::install_extensions(*rt, mode);
    return rt;
}

int run_scenarios(const Options& o, const std::vector<std::string>& files) {
    if (files.empty()) {
        std::cerr << "curbside run: name at least one scenario file\n";
        return 2;
    }
    int passed = 0, failed = 0;
    bool ok = true;
    for (const auto& f : files) {
        // Each file gets a runtime of its own, so the scene one file leaves behind is not the
        // start of the next. With --save they all open the same path, in the order named.
        auto rt = make_runtime(o, engine::RunMode::Scenario, o.save);
        rt->log().set_stream(nullptr);
        engine::ScenarioRunner runner(*rt, std::cout);
        engine::add_extension_commands(runner);
        // run_file stands on the left so that it is called even after an earlier file failed; the
        // other way round, && would skip the remaining files.
        ok = runner.run_file(f) && ok;
        passed += runner.passed();
        failed += runner.failed();
        if (!o.save.empty()) rt->shutdown();
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return ok && failed == 0 ? 0 : 1;
}

// Widgets must sit inside the canvas on a 1280x720 and an 800x600 window alike.
template <class Where>
int report_layout_problems(Where& where, const std::string& file) {
    // Where is a scene object when a template is checked and the whole runtime when a scene is.
    // The result is 0 or 1, not the number of problems, so the caller's count goes up by one per
    // file.
    int bad = 0;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
        auto problems = engine::layout_problems(where, engine::canvas_rect(w, h), false);
        for (const auto& p : problems)
            std::cerr << file << ": " << w << "x" << h << ": " << p << "\n";
        if (!problems.empty()) bad = 1;
        // Stops at the first size with problems, so a widget that is outside at both sizes is
        // listed once.
        if (!problems.empty()) break;
    }
    return bad;
}

int check_scenes(const Options& o, std::vector<std::string> files) {
    // Set up by hand instead of through make_runtime: no save is opened, no --set value applied
    // and no extension installed for a check.
    auto rt = std::make_unique<engine::Runtime>();
    std::string data = find_data_dir(o.data);
    fs::path scenes = fs::path(data) / "scenes";
    rt->set_scenes_folder(scenes.string());
    rt->log().set_stream(nullptr);
    int bad = 0;
    if (!rt->load_project()) {
        for (const auto& l : rt->log().lines()) std::cerr << l.text << "\n";
        ++bad;
    }
    if (files.empty()) {
        // Without named files the build list and the templates are checked; naming files leaves
        // the templates out.
        for (const auto& name : rt->build_list())
            files.push_back((scenes / (name + ".json")).string());
        // Templates are checked by building one instance of each.
        for (const auto& [name, tree] : rt->assets().templates()) {
            // Cleared before each build, so that a failure prints this template's log lines and
            // not those of earlier ones.
            rt->log().clear();
            engine::SceneObject* made = rt->instantiate(engine::TemplateRef{name});
            if (!made) {
                for (const auto& l : rt->log().lines()) std::cerr << l.text << "\n";
                ++bad;
            } else {
                bad += report_layout_problems(*made, rt->assets().template_file(name));
            }
        }
    }
    for (const auto& f : files) {
        std::string errors;
        std::string name = fs::path(f).stem().string();
        if (!rt->load_scene_file_now(f, name, errors)) {
            std::cerr << errors << "\n";
            ++bad;
            // The file did not load, so a layout check now would not be looking at its scene.
            continue;
        }
        // The cast makes Where a const Runtime, so the check gets only read access to the scene.
        bad += report_layout_problems(static_cast<const engine::Runtime&>(*rt), f);
    }
    std::cout << (bad == 0 ? "all scene files are sound\n" : "scene check failed\n");
    return bad == 0 ? 0 : 1;
}

// Works from the component registry alone, so it needs no runtime, data folder or save.
int list_components() {
    for (const auto* t : engine::Registry::instance().all()) {
        std::cout << t->name << "\n";
        for (const auto& f : t->fields)
            std::cout << "  field   " << f.name << " : " << f.type_name << " = " << f.default_text
                      << "\n";
        for (const auto& h : t->handlers)
            std::cout << "  handler " << h.name << "("
                      << (h.arg == engine::ArgKind::None ? "" : engine::arg_kind_name(h.arg))
                      << ")\n";
    }
    return 0;
}

// Checks the words after "save" before anything is opened: a mistyped command creates no
// folder and no save file.
bool check_save_arguments(const Options& o, std::string& error) {
    // a[0] is the word save itself, hence two words for `save dump` and five for `save set int
    // coins 7`.
    const auto& a = o.args;
    if (a.size() == 2 && a[1] == "dump") return true;
    if (a.size() == 5 && a[1] == "set") {
        engine::StoreValue value;
        // The parsed value is dropped, as only whether it parses matters here; save_set is given
        // the same words again once the store is open.
        return engine::parse_save_value(a[2], a[3], a[4], value, error);
    }
    error = "usage: curbside save dump | curbside save set TYPE KEY VALUE";
    return false;
}

// The dump can be large (a long string value); one buffered write instead of one per byte.
int save_dump_command(engine::Store& store) {
    // main turns unitbuf on, which flushes after each output operation. It is off for the dump
    // only and goes back on below.
    std::cout << std::nounitbuf;
    engine::save_dump(store, std::cout);
    // Flushing before the stream is tested lets a failed write, on a full disk for example, reach
    // the exit code.
    std::cout.flush();
    std::cout << std::unitbuf;
    return std::cout ? 0 : 1;
}

int save_command(const Options& o) {
    std::string error;
    if (!check_save_arguments(o, error)) {
        std::cerr << (o.args.size() == 5 ? "curbside save set: " : "") << error << "\n";
        return 2;
    }
    std::string path = o.save.empty() ? engine::default_save_path() : o.save;
    engine::Runtime rt;
    engine::Store store;
    const bool opened = store.open(path, rt.log());
    // A save that could be read but not written (a read-only file) still shows its values.
    if (o.args[1] == "dump") return opened || store.loaded() ? save_dump_command(store) : 1;
    if (!opened) {
        // The store's error line above names the file and the reason.
        std::cerr << "curbside save set: the value was not saved\n";
        return 1;
    }
    engine::save_set(store, o.args[2], o.args[3], o.args[4], error);
    // The words were checked before the store was opened, so what is left to go wrong is the
    // writing, and the exit code follows flush.
    if (!store.flush()) {
        std::cerr << "curbside save set: the value was not saved\n";
        return 1;
    }
    return 0;
}

// The headless game: boot, then the bundled demo drives it like a player would. Its checks
// are those of a first run, so it plays on a fresh save of its own and leaves the player's
// save alone.
int play_demo(const Options& o) {
    if (!o.save.empty())
        std::cout << "The demo plays on a fresh save of its own; " << o.save
                  << " is neither read nor changed\n";
    auto rt = make_runtime(o, engine::RunMode::Game, "");
    if (rt->build_list().empty()) return 1;
    std::string errors;
    if (!rt->load_scene_now(rt->build_list().front(), errors)) {
        std::cerr << errors << "\n";
        return 1;
    }
    std::cout << "Booted '" << rt->active_scene() << "'\n";
    // Uses the "data" setting that make_runtime stored, looking in demo/ first and then in
    // tests/scenarios/demo/.
    fs::path demo = fs::path(rt->app().setting("data")) / "demo" / "demo.scn";
    if (!fs::exists(demo))
        demo = fs::path(rt->app().setting("data")) / "tests" / "scenarios" / "demo" / "demo.scn";
    engine::ScenarioRunner runner(*rt, std::cout);
    engine::add_extension_commands(runner);
    bool ok = runner.run_file(demo.string());
    rt->shutdown();
    std::cout << "Demo ended in '" << rt->active_scene() << "': " << runner.passed() << " passed, "
              << runner.failed() << " failed\n";
    return ok ? 0 : 1;
}

// C linkage makes this the C library's own variable in spite of the unnamed namespace around it.
// The opener inherits the environment through it.
extern "C" char** environ;

// Hands an address to the desktop's opener as one argument: no shell sees it.
void open_in_browser(const std::string& url) {
    std::string opener = "xdg-open";
    // The list must end in a null pointer. The cast is there because posix_spawnp takes char*
    // elements; it also looks the opener up in PATH.
    char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
}

// SECONDS for play: a positive, finite number, checked like save set checks a number.
bool parse_play_seconds(const std::string& text, double& seconds, std::string& error) {
    std::string_view digits = text;
    // from_chars accepts no leading plus, so one is dropped and "+5" reads as 5. "+-5" keeps its
    // plus and fails as not a number, instead of being read as -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    const std::string quoted = "'" + text + "'";
    if (result.ec == std::errc::result_out_of_range) {
        error = "SECONDS " + quoted + " is out of range";
        return false;
    }
    // from_chars stops at the first character it cannot use: "10s" gives 10 with ptr short of the
    // end, and comparing ptr is what refuses it.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        error = "SECONDS " + quoted + " is not a number";
        return false;
    }
    // from_chars also reads "inf" and "nan" as numbers, so they are caught here together with zero
    // and negative values.
    if (!std::isfinite(seconds) || seconds <= 0) {
        error = "SECONDS " + quoted + " must be a positive, finite number";
        return false;
    }
    return true;
}

// Ctrl-C, a terminal closing and a polite kill end the game like its own Exit button: the
// frame loop stops, on_quit runs and the store is flushed. Set by the handler only.
volatile std::sig_atomic_t g_stop_signal = 0;

// A signal can interrupt the game at any point, so the handler only stores the number, in a type
// that a handler may write.
extern "C" void on_stop_signal(int signal_number) { g_stop_signal = signal_number; }

void install_stop_signals(engine::Application& app) {
    // The application is given the address, not the value, so it can see a later change. The flag
    // is a global and outlives the runtime that points to it.
    app.set_quit_flag(&g_stop_signal);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // A second signal while the game is still shutting down ends it at once.
    action.sa_flags = SA_RESETHAND;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// The words of `play` (after "play"): at most one SECONDS among the window options
// --record FILE and --headless, which the window commands read themselves. Checked before
// any mode starts, so a bad SECONDS is one error line in a window as well as without.
bool play_seconds(const std::vector<std::string>& args, double& seconds) {
    std::vector<std::string> positional;
    // args[0] is the command word, so the scan starts at 1. For `play 30 --record run.txt`
    // positional ends up as just "30".
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--headless") continue;
        if (args[i] == "--record") {
            // Skips the file name as well. When --record is the last word, i passes the end and
            // the loop stops; play_command reports the missing value.
            ++i;
            continue;
        }
        positional.push_back(args[i]);
    }
    // 0 stands for no SECONDS given. A given number has to be positive, so the two cannot be
    // confused.
    seconds = 0;
    if (positional.size() > 1) {
        std::cerr << "curbside play: expected at most one argument, SECONDS\n";
        return false;
    }
    std::string error;
    if (positional.size() == 1 && !parse_play_seconds(positional[0], seconds, error)) {
        std::cerr << "curbside play: " << error << "\n";
        return false;
    }
    return true;
}

int play_realtime(const Options& o) {
    double seconds = 0;
    if (!play_seconds(o.args, seconds)) return 2;
    std::string save = o.save.empty() ? engine::default_save_path() : o.save;
    auto rt = make_runtime(o, engine::RunMode::Game, save);
    // Installed before the scene loads, so a Ctrl-C during loading is noted in the flag instead of
    // ending the process.
    install_stop_signals(rt->app());
    rt->log().set_capture(false);
    rt->app().set_browser(open_in_browser);
    signal(SIGCHLD, SIG_IGN);  // openers are not waited for; the system reaps them
    std::string errors;
    if (rt->build_list().empty() || !rt->load_scene_now(rt->build_list().front(), errors)) {
        std::cerr << errors << "\n";
        return 1;
    }
    rt->run_realtime(seconds);
    rt->shutdown();
    return 0;
}

app::WindowCommands window_commands(const Options& o) {
    app::WindowCommands c;
    // The callbacks capture o by value, so they stay valid after the caller's Options are gone.
    c.make_game = [o](const std::string& save) {
        auto rt = make_runtime(o, engine::RunMode::Game, save);
        install_stop_signals(rt->app());
        rt->app().set_browser(open_in_browser);
        signal(SIGCHLD, SIG_IGN);  // openers are not waited for; the system reaps them
        return rt;
    };
    // Passed on even when empty: that tells the commands to fall back on player_save, or on a
    // fresh save for a screenshot.
    c.save = o.save;
    c.player_save = engine::default_save_path();
    c.headless_demo = [o] { return play_demo(o); };
    c.headless_play = [o](const std::vector<std::string>& args) {
        // Same options, but with the words play_command left over, from which it has already taken
        // --record and --headless.
        Options plain = o;
        plain.args = args;
        return play_realtime(plain);
    };
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << std::unitbuf;  // keeps printed lines in order with the log on standard error
    Options o;
    if (!parse_options(argc, argv, o)) return 2;
    // A copy, so that taking --headless out leaves o.args whole: play and replay are given o.args
    // and read the flag themselves.
    std::vector<std::string> rest = o.args;
    bool headless = app::take_flag(rest, "--headless");
    // Nothing left means no command was named: --headless alone goes straight to the demo, while
    // an empty line tries the window first.
    if (rest.empty()) return headless ? play_demo(o) : app::play_default(window_commands(o));
    if (rest[0] == "play") {
        // The number is dropped after this check; play_command reads the word again.
        double seconds = 0;
        if (!play_seconds(o.args, seconds)) return 2;
        return app::play_command(window_commands(o), o.args);
    }
    if (rest[0] == "replay") return app::replay_command(window_commands(o), o.args);
    // shot gets rest because it counts its words: a --headless among them would be one too many,
    // and it draws offscreen in any case.
    if (rest[0] == "shot") return app::shot_command(window_commands(o), rest);
    const std::string& cmd = o.args[0];
    if (cmd == "run") return run_scenarios(o, {o.args.begin() + 1, o.args.end()});
    if (cmd == "check-scenes") return check_scenes(o, {o.args.begin() + 1, o.args.end()});
    if (cmd == "components") return list_components();
    if (cmd == "save") return save_command(o);
    if (cmd == "play") return play_realtime(o);
    std::cerr << "curbside: unknown command '" << cmd << "'\n" << kHelp;
    return 2;
}
