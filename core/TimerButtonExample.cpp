/*
 * Registers one press listener with the reward timer service at start and turns each reported
 * press into a wallet payment or a log line with the wait. The slot arrives as text, is looked up
 * in the slot name table, and its position there indexes the table of wallet operations, so both
 * tables must keep the same order.
 */
#include "core/TimerButtonExample.hpp"

#include <array>

#include "core/T_Money.hpp"
#include "core/TimerButtonIDs.hpp"
#include "engine/Runtime.hpp"
#include "sdk/RewardTimer.hpp"

namespace {

// The wallet operation that pays each slot's income, in TimerButtonIDs order.
// clang-format off
constexpr std::array<void (T_Money::*)(), 20> kIncome{
    &T_Money::kirala1,        &T_Money::kirala2,        &T_Money::kirala3,        &T_Money::kirala4,
    &T_Money::kirala5,        &T_Money::kiralacargo1,   &T_Money::kiralacarg2,    &T_Money::kiralacarg3,
    &T_Money::kiralacarg4,    &T_Money::kiralacarg5,    &T_Money::kiralatanker1,  &T_Money::kiralatanker2,
    &T_Money::kiralatanker3,  &T_Money::kiralatanker4,  &T_Money::kiralatanker5,  &T_Money::kiralakuruyuk1,
    &T_Money::kiralakuruyuk2, &T_Money::kiralakuruyuk3, &T_Money::kiralakuruyuk4, &T_Money::kiralakuruyuk5,
};
// clang-format on

}  // namespace

void TimerButtonExample::on_start() {
    auto* timer = runtime().service<sdk::RewardTimer>();
    if (!timer) {
        log().error("TimerButtonExample: no reward timer service");
        return;
    }
    // The listener can be called after this component is gone; the weak reference then yields null
    // and the press is ignored.
    engine::Ref<TimerButtonExample> self(this);
    timer->set_press_listener([self](const std::string& slot, bool expired) {
        if (auto* s = self.get()) s->RewardButtonClicked(slot, expired);
    });
}

void TimerButtonExample::RewardButtonClicked(const std::string& slot, bool expired) {
    log().info(slot + " Clicked -> Time expired: " + (expired ? "True" : "False"));
    if (expired) {
        log().info("give the reward");
        auto id = timer_button_named(slot);
        auto* wallet = T_Money::instance.get();
        // An unknown slot name or an absent wallet ends here, before the table is indexed. For
        // example, "cargokirala4" has position 8, which calls kiralacarg4.
        if (!id || !wallet) {
            log().error("TimerButtonExample: no wallet to pay the income of " + slot + " into");
            return;
        }
        (wallet->*kIncome[static_cast<int>(*id)])();
        return;
    }
    auto* timer = runtime().service<sdk::RewardTimer>();
    if (timer) log().info("Wait " + sdk::time_span_text(timer->remaining_seconds(slot)));
}

CURBSIDE_COMPONENT(TimerButtonExample)
