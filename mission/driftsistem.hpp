// The drift level's result panel: on opening it turns the level's saved drift points
// ("TotalScores") into coins, one coin per 1.5 points, pays them into the wallet and into
// the money total the scene names, keeps them under "drift" for the doubling offer, and
// reveals the three stars one piece every half second.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "mission/ParkingManager.hpp"

class driftsistem : public engine::Component {
  public:
    float totalDriftScore = 0;
    float totalDriftScoreislem = 0;
    int yeniskor = 0;
    std::string totalMoneyKey;
    engine::Ref<engine::Text> totalMoneyText;
    engine::Ref<engine::Text> totaldrift;
    int totalMoney = 0;
    engine::ObjectRef bir, birbir, iki, ikiiki, uc, ucuc;
    engine::Ref<ParkingManager> sistem;
    engine::Ref<engine::AudioSource> ses;

    void on_start() override;
    static void describe(engine::Schema<driftsistem>& s);

  private:
    engine::Sequence birinci();
    void play_sound();
};
