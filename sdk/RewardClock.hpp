// The wall clock as the daily-reward timers read it: whole seconds since 1970 (UTC).
// The shipped clock is the system's; scenarios get one that stands still until a
// `clock advance SECONDS` line moves it (backwards too, to play a player who turns the
// device's clock back).
#pragma once
#include <cstdint>

namespace sdk {

class RewardClock {
  public:
    virtual ~RewardClock() = default;
    virtual std::int64_t now() const = 0;
};

class SystemRewardClock final : public RewardClock {
  public:
    std::int64_t now() const override;
};

class ScriptedRewardClock final : public RewardClock {
  public:
    // 2023-11-14 22:13:20 UTC: a fixed, ordinary moment, so every run sees the same times.
    static constexpr std::int64_t kStart = 1'700'000'000;
    std::int64_t now() const override { return now_; }
    void advance(std::int64_t seconds) { now_ += seconds; }
    void set(std::int64_t t) { now_ = t; }

  private:
    std::int64_t now_ = kStart;
};

}  // namespace sdk
