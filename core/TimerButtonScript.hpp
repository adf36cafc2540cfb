// A rental slot's income button: shows the slot's countdown, then its completion text, and
// passes presses to the timer package. The same component carries the twenty rental
// purchase handlers (rent_bir .. rentKURUYUK_bes); any income button can be bound to any.
#pragma once
#include <cstddef>
#include <string>

#include "core/TimerButtonIDs.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

namespace sdk {
class RewardTimer;
}

class TimerButtonScript : public engine::Component {
  public:
    TimerButtonIDs buttonID = TimerButtonIDs::kirala1;
    engine::Ref<engine::Button> buttonScript;
    engine::Ref<engine::Text> buttonText;
    std::string completeText;  // from the timer package
    float currentTime = 0;     // seconds since the last refresh
    bool initialized = false;  // true while the countdown display is being refreshed
    engine::ObjectRef yetersiz;
    static constexpr float refreshTime = 0.3f;
    std::string totalMoneyKey;

    void on_start() override;
    void on_frame() override;

    void InitializationComplete(const std::string& remaining, bool pressable,
                                const std::string& complete);
    void Refresh();
    void RewardButtonClicked();
    void ClickResult(bool expired);

    // Rental purchase handler number `row` of the rental table.
    template <std::size_t row>
    void rent();

    static void describe(engine::Schema<TimerButtonScript>& s);

  private:
    void initialize_slot();
    void buy_rental(std::size_t row);
    sdk::RewardTimer* timer();
};
