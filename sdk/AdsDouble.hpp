// The ads network as scenarios drive it: the simulated network with every answer scripted.
// Loads answer in the next frame, filled unless a format's fill is switched off or its next
// answers are queued; full-screen ads stay in front until the scenario closes them; the
// wall clock stands still until the scenario moves it. The scenario commands are listed in
// docs/ads.md.
#pragma once
#include <array>
#include <deque>
#include <optional>
#include <string>

#include "sdk/AdNetwork.hpp"

namespace sdk {

class ScriptedAds final : public AdNetwork {
  public:
    // 2024-03-01 10:00:00: an ordinary moment, so every run sees the same times.
    static WallTime start_time();

    ScriptedAds();

    // The next load of the format is answered so (queued answers are used in order).
    void queue_load(AdFormat f, LoadAnswer answer) {
        next_loads_[index(f)].push_back(std::move(answer));
    }
    // With fill off, loads without a queued answer fail with "No fill.".
    void set_fill(AdFormat f, bool on) { fill_[index(f)] = on; }
    // The next show of the format fails to open with that text.
    void fail_next_open(AdFormat f, std::string text) { fail_open_[index(f)] = std::move(text); }
    enum class InitAnswer { Ok, Fail, NoAdapters };
    void set_initialize(InitAnswer a) { init_ = a; }
    void set_inspector_failure(std::optional<std::string> text) { inspector_ = std::move(text); }
    void set_paid_value(AdFormat f, AdValue v) { values_[index(f)] = std::move(v); }
    void set_ad_source(AdFormat f, std::string name) { sources_[index(f)] = std::move(name); }
    void set_reward(Reward r) { reward_ = std::move(r); }

    WallTime now() const override { return now_; }
    void advance_clock(std::chrono::milliseconds d) { now_ += d; }

  protected:
    LoadAnswer answer_load(AdFormat f) override;
    std::optional<std::string> open_failure(AdFormat f) override;
    std::optional<InitializationStatus> answer_initialize() override;
    std::optional<std::string> inspector_failure() override { return inspector_; }
    AdValue paid_value(AdFormat f) override { return values_[index(f)]; }
    std::string ad_source(AdFormat f) override { return sources_[index(f)]; }
    Reward reward() override { return reward_; }

  private:
    std::array<std::deque<LoadAnswer>, 4> next_loads_;
    std::array<bool, 4> fill_{true, true, true, true};
    std::array<std::optional<std::string>, 4> fail_open_;
    InitAnswer init_ = InitAnswer::Ok;
    std::optional<std::string> inspector_;
    std::array<AdValue, 4> values_{AdValue{1000, "USD"}, AdValue{12000, "USD"},
                                   AdValue{25000, "USD"}, AdValue{8000, "USD"}};
    std::array<std::string, 4> sources_{"Scripted Banner Source", "Scripted Interstitial Source",
                                        "Scripted Rewarded Source", "Scripted App Open Source"};
    Reward reward_{10, "coins"};
    WallTime now_;
};

}  // namespace sdk
