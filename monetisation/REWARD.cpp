/*
 * Leads either button to one rewarded-ad request and pays through the wallet when the callback
 * reports the reward as earned. The button listener and the ad callback both hold an engine::Ref,
 * since either may run after this component is gone.
 */
#include "monetisation/REWARD.hpp"

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "monetisation/Admobads.hpp"

void REWARD::describe(engine::Schema<REWARD>& s) {
    s.field("RewardOYOYOL", &REWARD::RewardOYOYOL).field("RewardOYOYOL2", &REWARD::RewardOYOYOL2);
}

void REWARD::on_start() {
    engine::Ref<REWARD> self(this);
    auto listener = [self] {
        if (auto* r = self.get()) r->Reward1();
    };
    // Either button may be missing; the other still works.
    if (auto* b = RewardOYOYOL.get()) b->add_listener(listener);
    if (auto* b = RewardOYOYOL2.get()) b->add_listener(listener);
}

void REWARD::Reward1() {
    auto* ads = Admobads::Instance();
    if (!ads) return;
    engine::Ref<REWARD> self(this);
    ads->ShowRewardVideo([self](bool completed) {
        if (auto* r = self.get()) r->coinreward(completed);
    });
}

void REWARD::coinreward(bool completed) {
    if (!completed) return;
    if (auto* wallet = T_Money::instance.get()) wallet->coinreward();
}

CURBSIDE_COMPONENT(REWARD)
