// The game-services package as the game sees it: log in, the leaderboards and achievements
// screens, score submission with its result, and an on-screen debug line writer. Results run
// on the main thread, from a later frame.
//
// What ships (LocalGameServices) keeps the leaderboards in a local file, "games.file" (a
// setting), else leaderboard.json under the user's data folder: the ten best scores of each
// board. Log-in always succeeds, as the local player ("games.player", else "Player"). The
// screens are panels at the roots of the loaded scene ("LeaderboardsScreen",
// "AchievementsScreen", each with a "Close" button); the debug writer shows its last line on
// the root text "GameServicesDebug". Scenarios get ScriptedGameServices with no file, whose
// log-in and submit answers the scenario sets.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/Deferred.hpp"

namespace engine {
class Runtime;
}

namespace sdk {

enum class GameServicesError {
    NotLoggedIn,
    Success,
    AchievementSubmitFailed,
    AchievementAlreadySubmitted,
    ScoreSubmitFailed,
};
// "NotLoggedIn", "Success", ...
const char* game_services_error_name(GameServicesError e);
std::optional<GameServicesError> game_services_error_from_name(const std::string& name);

class GameServices {
  public:
    virtual ~GameServices() = default;
    virtual void log_in(std::function<void(bool success)> done) = 0;
    virtual void show_leaderboards() = 0;
    virtual void show_achievements() = 0;
    virtual void submit_score(std::int64_t score, const std::string& leaderboard,
                              std::function<void(bool, GameServicesError)> done) = 0;
    virtual void debug_line(const std::string& text) = 0;
};

struct ScoreEntry {
    std::string player;
    std::int64_t score = 0;
};

class LocalGameServices : public GameServices {
  public:
    // file empty: the boards are kept in memory only.
    LocalGameServices(engine::Runtime& rt, std::string file, std::string player);
    void log_in(std::function<void(bool)> done) override;
    void show_leaderboards() override;
    void show_achievements() override;
    void submit_score(std::int64_t score, const std::string& leaderboard,
                      std::function<void(bool, GameServicesError)> done) override;
    void debug_line(const std::string& text) override;

    void step() { deferred_.run(); }

    // --- what a tester reads ---
    bool logged_in() const { return logged_in_; }
    int logins() const { return logins_; }
    int screens(bool leaderboards) const {
        return leaderboards ? boards_shown_ : achievements_shown_;
    }
    const std::map<std::string, std::vector<ScoreEntry>>& boards() const { return boards_; }
    const std::vector<std::string>& debug_lines() const { return debug_; }

  protected:
    // How the next log-in or submission answers, when the scenario decides.
    virtual bool login_answer() { return true; }
    virtual std::optional<GameServicesError> submit_failure() { return std::nullopt; }

  private:
    void close_screens();
    bool save();

    engine::Runtime& rt_;
    std::string file_;
    std::string player_;
    Deferred deferred_;
    bool logged_in_ = false;
    int logins_ = 0, boards_shown_ = 0, achievements_shown_ = 0;
    std::map<std::string, std::vector<ScoreEntry>> boards_;
    std::vector<std::string> debug_;
};

class ScriptedGameServices final : public LocalGameServices {
  public:
    explicit ScriptedGameServices(engine::Runtime& rt) : LocalGameServices(rt, "", "Player") {}
    bool login_ok = true;
    std::optional<GameServicesError> next_submit_failure;

  protected:
    bool login_answer() override { return login_ok; }
    std::optional<GameServicesError> submit_failure() override {
        auto e = next_submit_failure;
        next_submit_failure.reset();
        return e;
    }
};

}  // namespace sdk
