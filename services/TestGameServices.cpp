/*
 * Links the menu's handlers to the game service and reports how its requests ended. on_start fills
 * the name lists and then logs in; skoryaz uses the leaderboard list to turn a number into the
 * name it submits to. The login and submit callbacks come back through LoginResult and
 * ScoreSubmitted, which write the outcome to the log and to the service's debug line. The service
 * is looked up at each use, and the handlers do nothing when there is none.
 */
#include "services/TestGameServices.hpp"

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"

namespace {
// The game service's configured names, by number.
const char* const kLeaderboards[] = {"Leaderboard"};
const char* const kAchievements[] = {"Novicecaptain", "RookieCaptain"};

const char* words(bool b) { return b ? "True" : "False"; }
}  // namespace

void TestGameServices::describe(engine::Schema<TestGameServices>& s) {
    s.field("score", &TestGameServices::score)
        .field("indexNumberLeaderboards", &TestGameServices::indexNumberLeaderboards)
        .handler("tabloac", &TestGameServices::tabloac)
        .handler("basarim", &TestGameServices::basarim)
        .handler("skoryaz", &TestGameServices::skoryaz);
}

sdk::GameServices* TestGameServices::games() const {
    return runtime().service<sdk::GameServices>();
}

void TestGameServices::on_start() {
    // Both lists are filled before the service check, so they hold their names even without a
    // service; assign replaces the old contents, so a second start adds no duplicates.
    allLeaderboards.assign(std::begin(kLeaderboards), std::end(kLeaderboards));
    allAchievements.assign(std::begin(kAchievements), std::end(kAchievements));
    auto* g = games();
    if (!g) return;
    engine::Ref<TestGameServices> self(this);
    g->log_in([self](bool success) {
        if (auto* t = self.get()) t->LoginResult(success);
    });
}

void TestGameServices::tabloac() {
    if (auto* g = games()) g->show_leaderboards();
}

void TestGameServices::basarim() {
    if (auto* g = games()) g->show_achievements();
}

void TestGameServices::skoryaz() {
    auto* g = games();
    if (!g) return;
    // A scene that picks a board the service does not have gets a line, not a crash.
    if (indexNumberLeaderboards < 0 ||
        indexNumberLeaderboards >= static_cast<int>(allLeaderboards.size())) {
        // With the single configured name only number 0 gets past the check; -1 and 1 both end
        // here, before anything is submitted.
        log().error("No leaderboard number " + std::to_string(indexNumberLeaderboards));
        return;
    }
    // Indexing is valid only because of the range check above; until on_start has filled the list
    // its size is 0 and every number is refused.
    const std::string name = allLeaderboards[indexNumberLeaderboards];
    log().info("Submit Score: " + std::to_string(score) + " to leaderboard " + name);
    g->debug_line("Submit Score: " + std::to_string(store().get_int("sefersayisi")) +
                  " to leaderboard " + name);
    engine::Ref<TestGameServices> self(this);
    g->submit_score(score, name, [self](bool success, sdk::GameServicesError error) {
        if (auto* t = self.get()) t->ScoreSubmitted(success, error);
    });
}

void TestGameServices::LoginResult(bool success) {
    std::string line = std::string("Login success: ") + words(success);
    log().info(line);
    // The log line above is written in any case; only this copy depends on the service being
    // found.
    if (auto* g = games()) g->debug_line(line);
}

void TestGameServices::ScoreSubmitted(bool success, sdk::GameServicesError error) {
    const char* name = sdk::game_services_error_name(error);
    // A failure leaves two log entries, this error and then the result line that success writes
    // too.
    if (!success) log().error(std::string("Score failed to submit: ") + name);
    std::string line = std::string("Submit score result: ") + words(success) + " message:" + name;
    log().info(line);
    if (auto* g = games()) g->debug_line(line);
}

CURBSIDE_COMPONENT(TestGameServices)
