// Statistics: the statistics panel. It shows the counters that missions accumulate, filled
// only when LoadState is invoked (a button or the panel's opening), never on its own.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class Statistics : public engine::Component {
  public:
    engine::Ref<engine::Text> TotalPassed;
    engine::Ref<engine::Text> TotalFailed;
    engine::Ref<engine::Text> PassedLevels;
    engine::Ref<engine::Text> TotalCollisions;
    engine::Ref<engine::Text> TotalScores;  // shows the balance: "Coins" and " $"
    engine::Ref<engine::Text> levelXpTXT;
    engine::Ref<engine::Slider> levelXP;

    void LoadState();

    static void describe(engine::Schema<Statistics>& s);
};
