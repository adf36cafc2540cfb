// Two buttons that both offer 2000 coins for a rewarded ad from the ad controller; the coins
// come only when the ad was watched to its reward.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class REWARD : public engine::Component {
  public:
    engine::Ref<engine::Button> RewardOYOYOL;
    engine::Ref<engine::Button> RewardOYOYOL2;

    void on_start() override;
    void Reward1();
    void coinreward(bool completed);
    static void describe(engine::Schema<REWARD>& s);
};
