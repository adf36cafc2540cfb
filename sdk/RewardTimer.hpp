// The daily-reward timer package: one countdown per named slot, used by the garage's rental
// income buttons. A slot's countdown starts the first time the package hears of the slot
// and again after every press that found it expired; the start is kept in the saved-state
// store under "reward_timer." + slot + ".start" (decimal seconds since 1970), so countdowns
// go on across restarts. Nothing here flushes: the start is saved together with the coins
// the press paid, or neither is.
//
// Settings (strings, read at every use):
//   reward_timer.duration.SLOT, else reward_timer.duration    countdown seconds [3600]
//   reward_timer.complete_text.SLOT, else reward_timer.complete_text   ["Collect"]
//
// A clock that reads earlier than a slot's stored start (the device clock was turned back)
// restarts that countdown from the new time at full length: turning the clock back never
// pays early, and never makes the player wait longer than one full countdown from then on.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace engine {
class Runtime;
}

namespace sdk {

// "hh:mm:ss", with "d." in front from one day up and "-" for negative spans.
std::string time_span_text(std::int64_t seconds);

class RewardTimer {
  public:
    // Told the remaining-time text, whether the slot may be pressed now, and its completion text.
    using Initialized = std::function<void(const std::string& remaining, bool pressable,
                                           const std::string& complete)>;
    using Result = std::function<void(bool expired)>;
    // One listener for every slot, told of each press.
    using PressListener = std::function<void(const std::string& slot, bool expired)>;

    explicit RewardTimer(engine::Runtime& rt) : rt_(rt) {}

    // Answers through done at once.
    void initialize(const std::string& slot, const Initialized& done);
    std::string remaining_text(const std::string& slot);
    std::int64_t remaining_seconds(const std::string& slot);
    bool time_expired(const std::string& slot);
    // An expired slot restarts from now; then the press listener and result hear of it.
    void button_clicked(const std::string& slot, const Result& result);
    void set_press_listener(PressListener listener) { listener_ = std::move(listener); }

    std::int64_t duration(const std::string& slot);
    std::string complete_text(const std::string& slot) const;

    static std::string start_key(std::string_view slot);
    static constexpr std::int64_t kDefaultDuration = 3600;
    static constexpr const char* kDefaultCompleteText = "Collect";

  private:
    // The slot's start, started now when the store has none (or an unreadable one), and
    // moved to now when the clock reads earlier than it.
    std::int64_t start(const std::string& slot);
    void restart(const std::string& slot, std::int64_t now);
    std::int64_t now() const;

    engine::Runtime& rt_;
    PressListener listener_;
    std::set<std::string, std::less<>> reported_;  // bad settings already logged
};

}  // namespace sdk
