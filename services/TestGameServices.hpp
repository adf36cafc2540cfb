// The menu's leaderboard screen: logs in to the game service on start; its buttons open the
// leaderboards and achievements screens and submit `score` to the chosen leaderboard. The
// on-screen line of a submission shows the saved "sefersayisi" (which nothing writes yet)
// while `score` is what is submitted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "sdk/GameServices.hpp"

class TestGameServices : public engine::Component {
  public:
    std::int64_t score = 0;
    int indexNumberLeaderboards = 0;
    std::vector<std::string> allLeaderboards;
    std::vector<std::string> allAchievements;

    void on_start() override;
    void tabloac();
    void basarim();
    void skoryaz();
    void LoginResult(bool success);
    void ScoreSubmitted(bool success, sdk::GameServicesError error);
    static void describe(engine::Schema<TestGameServices>& s);

  private:
    sdk::GameServices* games() const;
};
