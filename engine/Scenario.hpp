// The scenario runner: plain-text files, one command a line, that drive the runtime end to
// end. It is how the game is tested, how a level designer checks a level and how a bug is
// reproduced. The language is described in docs/scenarios.md.
//
// A failed expectation prints "FILE:LINE: expected X, found Y" and the file goes on; a
// malformed line or a command that cannot be carried out prints "FILE:LINE: error: ..." and
// ends that file, counted as one failure: whatever follows a broken line proves nothing.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Runtime;
class SceneObject;

class ScenarioRunner {
  public:
    // The runner drives rt and prints failures and echoes to out. Neither is owned.
    explicit ScenarioRunner(Runtime& rt, std::ostream& out);

    // Extension commands (outside-service test doubles add theirs). The first word of a line
    // selects the command; a name of two words ("expect ads") selects lines starting with
    // both. args are the remaining tokens, quoted strings unquoted. The command returns an
    // empty string on success or the failure text. With `expectation` true it counts as an
    // expectation (its failure text should read "expected ..., found ..."); otherwise a
    // failure is a line error.
    using Command =
        std::function<std::string(ScenarioRunner&, const std::vector<std::string>& args)>;
    void add_command(std::string name, Command cmd, bool expectation = false);

    // Runs one scenario file. Counts passed and failed expectations (over every file run so
    // far) and returns false on any failure or error in this file. The runtime is not reset:
    // the caller decides what a fresh scenario starts from.
    bool run_file(const std::string& path);
    int passed() const { return passed_; }
    int failed() const { return failed_; }

    Runtime& runtime() { return rt_; }
    std::ostream& out() { return out_; }

    // Resolves a PATH: "A/B/C" from a root, @TYPE, @TYPE.FIELD, @TYPE.FIELD[N] or #TAG, each
    // optionally followed by "/child/...". nullptr, with the reason in why, when nothing is
    // there.
    SceneObject* resolve(std::string_view path, std::string& why);

    // What `frame` does: n frames of dt seconds, then the frame hooks after each.
    void run_frames(int n, float dt);
    // Called after every frame the runner runs (test doubles advance their clocks here).
    void on_frame(std::function<void(float dt)> f) { frame_hooks_.push_back(std::move(f)); }

  private:
    friend struct ScenarioBuiltins;
    struct Extension {
        std::vector<std::string> words;
        Command cmd;
        bool expectation;
    };
    // Runs one tokenised line; false ends the file.
    bool run_line(const std::vector<std::string>& tokens, const std::vector<bool>& quoted);
    void report_failure(const std::string& text);
    void report_error(const std::string& text);

    Runtime& rt_;
    std::ostream& out_;
    int passed_ = 0;
    int failed_ = 0;
    std::vector<Extension> extensions_;
    std::vector<std::function<void(float)>> frame_hooks_;
    std::vector<std::string> tap_ups_;    // keys tapped: they go up after the next frame
    std::vector<std::string> mouse_ups_;  // mouse buttons clicked: the same
    std::string file_;                    // the file being run, for messages and relative paths
    int line_ = 0;
};

// Splits a scenario line into tokens. "..." is one token (\" and \\ are escapes); a '#' that
// begins the line, or begins a word followed by a blank or the end, starts a comment, while
// "#TAG" is an ordinary token (a tag path). Returns false with a reason on an unterminated
// string.
bool split_scenario_line(std::string_view line, std::vector<std::string>& tokens, std::string& why);
// As above, also telling which tokens were written in quotes.
bool split_scenario_line(std::string_view line, std::vector<std::string>& tokens,
                         std::vector<bool>& quoted, std::string& why);

}  // namespace engine
