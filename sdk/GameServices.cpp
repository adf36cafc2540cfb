/*
 * Keeps score boards in memory, mirrors them to a JSON file, and draws them and a debug line as
 * objects in the scene. The constructor fills the boards from the file; a submission changes them,
 * trims them and saves, and is undone when the save fails. Log-in and submission change state at
 * once but queue their callbacks, which run when the service step registered by install calls
 * step. Outside game mode a scripted variant is installed, and the scenario commands at the end
 * set its answers and read its counters, boards and debug lines.
 */
#include "sdk/GameServices.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "engine/Widgets.hpp"
#include "engine/WidgetsLayout.hpp"
#include "sdk/Panels.hpp"
#include "sdk/UserData.hpp"

namespace sdk {

namespace {
// Indexed by the enum's numeric value, so the order here must match GameServicesError: value 1 is
// Success and reads "Success".
constexpr std::array<const char*, 5> kErrorNames{
    "NotLoggedIn", "Success", "AchievementSubmitFailed", "AchievementAlreadySubmitted",
    "ScoreSubmitFailed"};
constexpr std::size_t kBoardSize = 10;
}  // namespace

const char* game_services_error_name(GameServicesError e) {
    return kErrorNames[static_cast<std::size_t>(e)];
}

std::optional<GameServicesError> game_services_error_from_name(const std::string& name) {
    for (std::size_t i = 0; i < kErrorNames.size(); ++i)
        if (name == kErrorNames[i]) return static_cast<GameServicesError>(i);
    return std::nullopt;
}

LocalGameServices::LocalGameServices(engine::Runtime& rt, std::string file, std::string player)
    : rt_(rt), file_(std::move(file)), player_(std::move(player)) {
    if (file_.empty()) return;
    // A damaged file starts the boards afresh rather than failing the game.
    auto j = nlohmann::json::parse(read_file(file_), nullptr, false);
    // With exceptions turned off, a parse failure yields a discarded value, which is not an
    // object, so it ends here just like a file that holds an array or a number.
    if (!j.is_object()) return;
    for (const auto& [board, entries] : j.items()) {
        if (!entries.is_array()) continue;
        // An entry missing a field gets null from value(), fails the type test and is dropped
        // alone, while the rest of its board is kept. Calling value() on a non-object would throw,
        // hence is_object first.
        for (const auto& e : entries)
            if (e.is_object() && e.value("player", nlohmann::json()).is_string() &&
                e.value("score", nlohmann::json()).is_number_integer())
                boards_[board].push_back({e["player"], e["score"].get<std::int64_t>()});
    }
}

void LocalGameServices::log_in(std::function<void(bool)> done) {
    ++logins_;
    bool ok = login_answer();
    // Set before the callback is queued, so a submission made in the same frame already sees the
    // new log-in state.
    logged_in_ = ok;
    deferred_.post([done, ok] {
        if (done) done(ok);
    });
}

void LocalGameServices::close_screens() {
    for (const auto& root : rt_.roots())
        if (root->name == "LeaderboardsScreen" || root->name == "AchievementsScreen")
            rt_.destroy(root.get());
}

void LocalGameServices::show_leaderboards() {
    ++boards_shown_;
    close_screens();
    auto& panel = make_panel(rt_, "LeaderboardsScreen", "Leaderboards");
    int row = 0;
    for (const auto& [board, entries] : boards_) {
        add_text(panel, "Board" + std::to_string(row++), board);
        int place = 0;
        for (const auto& e : entries) {
            ++place;
            add_text(panel, board + std::to_string(place),
                     std::to_string(place) + ". " + e.player + " " + std::to_string(e.score));
        }
    }
    if (boards_.empty()) add_text(panel, "Empty", "No scores yet");
    add_button(panel, "Close", "Close", [this] { close_screens(); });
}

void LocalGameServices::show_achievements() {
    ++achievements_shown_;
    close_screens();
    auto& panel = make_panel(rt_, "AchievementsScreen", "Achievements");
    add_text(panel, "Empty", "No achievements unlocked yet");
    add_button(panel, "Close", "Close", [this] { close_screens(); });
}

bool LocalGameServices::save() {
    // No file means memory only, which counts as saved, so submissions to the scripted service are
    // not undone.
    if (file_.empty()) return true;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [board, entries] : boards_) {
        auto& list = j[board] = nlohmann::ordered_json::array();
        for (const auto& e : entries) list.push_back({{"player", e.player}, {"score", e.score}});
    }
    return write_file(file_, j.dump(2) + "\n", rt_.log());
}

void LocalGameServices::submit_score(std::int64_t score, const std::string& leaderboard,
                                     std::function<void(bool, GameServicesError)> done) {
    // Asked first, and the scripted variant uses up its failure here, so a failure set by a
    // scenario wins over NotLoggedIn.
    std::optional<GameServicesError> failure = submit_failure();
    if (!failure && !logged_in_) failure = GameServicesError::NotLoggedIn;
    if (!failure) {
        // A copy of all the boards for the rollback: restoring it also removes a board that the
        // next line creates for a new name.
        auto before = boards_;
        auto& board = boards_[leaderboard];
        board.push_back({player_, score});
        // The new entry sits last and the sort is stable, so on equal scores the older entry stays
        // ahead. With ten entries of 50, another 50 lands eleventh and is cut off, yet the
        // submission still reports success.
        std::stable_sort(board.begin(), board.end(), [](const ScoreEntry& a, const ScoreEntry& b) {
            return a.score > b.score;
        });
        if (board.size() > kBoardSize) board.resize(kBoardSize);
        if (!save()) {
            boards_ = std::move(before);
            failure = GameServicesError::ScoreSubmitFailed;
        }
    }
    bool ok = !failure;
    GameServicesError e = failure.value_or(GameServicesError::Success);
    deferred_.post([done, ok, e] {
        if (done) done(ok, e);
    });
}

void LocalGameServices::debug_line(const std::string& text) {
    debug_.push_back(text);
    engine::SceneObject* line = nullptr;
    // Looked up by name on each call instead of keeping a pointer, since the root can be destroyed
    // between calls; one already marked for destruction is passed over and a new line is made.
    for (const auto& root : rt_.roots())
        if (root->name == "GameServicesDebug" && !root->destroy_pending()) line = root.get();
    if (!line) {
        line = &rt_.create_object("GameServicesDebug");
        line->add<engine::Text>();
        // A strip low on the left, above the menu's bottom row, clear of its buttons.
        auto& at = line->add<engine::Layout>();
        at.anchor = "bottom-left";
        at.x = 16;
        at.y = -84;
        at.width = 290;
        at.height = 28;
    }
    if (auto* t = line->get<engine::Text>()) t->text = text;
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

sdk::ScriptedGameServices* scripted(engine::ScenarioRunner& r) {
    // Null in game mode, where the installed service is the plain LocalGameServices; the commands
    // then answer with an error text.
    return dynamic_cast<sdk::ScriptedGameServices*>(r.runtime().service<sdk::GameServices>());
}

std::string games_command(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: games login ok|fail, games submit ok|ERROR (ScoreSubmitFailed, ...)";
    auto* g = scripted(r);
    if (!g) return "no scripted game services";
    if (a.size() == 2 && a[0] == "login" && (a[1] == "ok" || a[1] == "fail")) {
        g->login_ok = a[1] == "ok";
        return {};
    }
    if (a.size() == 2 && a[0] == "submit") {
        if (a[1] == "ok") {
            g->next_submit_failure.reset();
            return {};
        }
        auto e = sdk::game_services_error_from_name(a[1]);
        if (!e || *e == sdk::GameServicesError::Success) return usage;
        g->next_submit_failure = e;
        return {};
    }
    return usage;
}

std::string expect_games(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect games logins N, expect games screens leaderboards|achievements N, "
        "expect games board NAME \"S1 S2 ...\"|none, expect games debug \"TEXT\"|none";
    auto* g = scripted(r);
    if (!g) return "no scripted game services";
    std::string found, want;
    if (a.size() == 2 && a[0] == "logins") {
        found = std::to_string(g->logins());
        want = a[1];
    } else if (a.size() == 3 && a[0] == "screens" &&
               (a[1] == "leaderboards" || a[1] == "achievements")) {
        found = std::to_string(g->screens(a[1] == "leaderboards"));
        want = a[2];
    } else if (a.size() == 3 && a[0] == "board") {
        // Scores are joined in board order, so entries of 300 and 120 read "300 120"; an unknown
        // board and an empty one both read "none".
        auto it = g->boards().find(a[1]);
        if (it != g->boards().end())
            for (const auto& e : it->second)
                found += (found.empty() ? "" : " ") + std::to_string(e.score);
        if (found.empty()) found = "none";
        want = a[2];
    } else if (a.size() == 2 && a[0] == "debug") {
        found = g->debug_lines().empty() ? "none" : g->debug_lines().back();
        want = a[1];
    } else {
        return usage;
    }
    return found == want ? ""
                         : "expected games " + a[0] + " \"" + want + "\", found \"" + found + "\"";
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::LocalGameServices> g;
    if (mode == engine::RunMode::Game) {
        auto player = rt.app().setting("games.player");
        g = std::make_shared<sdk::LocalGameServices>(
            rt, sdk::user_data_file(rt.app(), "games.file", "leaderboard.json"),
            player.empty() ? "Player" : player);
    } else {
        g = std::make_shared<sdk::ScriptedGameServices>(rt);
    }
    rt.set_service<sdk::GameServices>(g);
    // Without this step queued callbacks would never run. The lambda's shared pointer also keeps
    // the service alive as long as the step is registered.
    rt.add_service_step([g] { g->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("games", games_command);
    runner.add_command("expect games", expect_games, true);
}

// Initialising this constant does the registration; nothing here reads it, hence maybe_unused.
[[maybe_unused]] const bool registered = engine::register_extension({"games", install, commands});

}  // namespace
