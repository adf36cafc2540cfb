// The one receiver of rental income presses: pays a slot's income into the wallet when its
// countdown has run out, and logs the wait otherwise.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class TimerButtonExample : public engine::Component {
  public:
    void on_start() override;
    // The timer package's press listener, for every slot.
    void RewardButtonClicked(const std::string& slot, bool expired);
    static void describe(engine::Schema<TimerButtonExample>&) {}
};
