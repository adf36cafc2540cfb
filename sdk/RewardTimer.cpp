/*
 * Keeps only a start time per slot and works out the rest at each call. start() reads or repairs
 * the stored start, remaining_seconds() takes the elapsed time from the duration, and the text and
 * expiry answers build on that. There is no frame step, so a mere query can write to the store
 * when it finds no usable start. The last part installs the timer with a system or scripted clock
 * and adds the command that moves the latter.
 */
#include "sdk/RewardTimer.hpp"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/RewardClock.hpp"

namespace sdk {

namespace {

// The whole text must be a number: "+90" gives 90, while "90s" and "" fail. The plus is removed
// here because from_chars does not take one. A failed parse may still have written out ("90s"
// leaves 90), so use it only after true.
bool parse_seconds(std::string_view s, std::int64_t& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string time_span_text(std::int64_t seconds) {
    std::string sign = seconds < 0 ? "-" : "";
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart and
    // negating it signed would overflow.
    std::uint64_t s =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    std::uint64_t days = s / 86400;
    char buf[64];
    // 93784 seconds give "1.02:03:04", 3599 give "00:59:59" and -90 give "-00:01:30".
    if (days > 0)
        std::snprintf(
            buf, sizeof buf, "%llu.%02llu:%02llu:%02llu", static_cast<unsigned long long>(days),
            static_cast<unsigned long long>(s / 3600 % 24),
            static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(
            buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
            static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return sign + buf;
}

std::string RewardTimer::start_key(std::string_view slot) {
    return "reward_timer." + std::string(slot) + ".start";
}

std::int64_t RewardTimer::now() const {
    if (const auto* clock = rt_.service<RewardClock>()) return clock->now();
    return SystemRewardClock().now();
}

std::int64_t RewardTimer::duration(const std::string& slot) {
    std::string name = "reward_timer.duration." + slot;
    std::string text = rt_.app().setting(name);
    // name is reassigned along with the text, so the log below names the setting that was really
    // read. A bad slot setting does not fall back to the general one but goes straight to the
    // default.
    if (text.empty()) text = rt_.app().setting(name = "reward_timer.duration");
    if (text.empty()) return kDefaultDuration;
    std::int64_t seconds = 0;
    if (parse_seconds(text, seconds) && seconds > 0) return seconds;
    // insert reports true only for a new name and value pair, so a bad setting is logged once
    // although it is read at every query; a different bad value is logged again.
    if (reported_.insert(name + "=" + text).second)
        rt_.log().error("reward timer: setting " + name + " is \"" + text +
                        "\", not a positive number of seconds; using " +
                        std::to_string(kDefaultDuration));
    return kDefaultDuration;
}

std::string RewardTimer::complete_text(const std::string& slot) const {
    std::string text = rt_.app().setting("reward_timer.complete_text." + slot);
    if (text.empty()) text = rt_.app().setting("reward_timer.complete_text");
    return text.empty() ? kDefaultCompleteText : text;
}

void RewardTimer::restart(const std::string& slot, std::int64_t t) {
    rt_.store().set_string(start_key(slot), std::to_string(t));
}

std::int64_t RewardTimer::start(const std::string& slot) {
    std::int64_t t = now();
    std::int64_t stored = 0;
    // No countdown starts before 1970; a start that far back is a damaged save, and the
    // elapsed time from it would not even fit the count.
    if (!parse_seconds(rt_.store().get_string(start_key(slot)), stored) || stored < 0) {
        restart(slot, t);
        return t;
    }
    if (stored > t) {
        rt_.log().info("reward timer: the clock reads earlier than the start of " + slot +
                       "; its countdown starts again");
        restart(slot, t);
        return t;
    }
    return stored;
}

std::int64_t RewardTimer::remaining_seconds(const std::string& slot) {
    // Must come before the subtraction, as it may move a missing or future start to now. With a
    // start of 1000 and a duration of 3600, a clock at 1600 leaves 3000, and from 4600 on the
    // result stays 0.
    std::int64_t begun = start(slot);
    std::int64_t elapsed = now() - begun;
    std::int64_t left = duration(slot) - elapsed;
    return left > 0 ? left : 0;
}

std::string RewardTimer::remaining_text(const std::string& slot) {
    return time_span_text(remaining_seconds(slot));
}

bool RewardTimer::time_expired(const std::string& slot) { return remaining_seconds(slot) == 0; }

void RewardTimer::initialize(const std::string& slot, const Initialized& done) {
    std::string remaining = remaining_text(slot);
    bool expired = time_expired(slot);
    if (done) done(remaining, expired, complete_text(slot));
}

void RewardTimer::button_clicked(const std::string& slot, const Result& result) {
    // Read before the restart, after which the slot would count as running. An early press leaves
    // the countdown alone but is still reported, with false.
    bool expired = time_expired(slot);
    if (expired) restart(slot, now());
    // The countdown has already restarted here, so a callback that asks for the remaining time
    // sees the new one.
    if (listener_) listener_(slot, expired);
    if (result) result(expired);
}

namespace {

void install(engine::Runtime& rt, engine::RunMode mode) {
    if (mode == engine::RunMode::Scenario)
        rt.set_service<RewardClock>(std::make_shared<ScriptedRewardClock>());
    else
        rt.set_service<RewardClock>(std::make_shared<SystemRewardClock>());
    rt.set_service<RewardTimer>(std::make_shared<RewardTimer>(rt));
}

// clock advance SECONDS: moves the scripted wall clock (a negative count turns it back).
std::string clock_advance(engine::ScenarioRunner& runner, const std::vector<std::string>& args) {
    std::int64_t seconds = 0;
    if (args.size() != 1 || !parse_seconds(args[0], seconds))
        return "usage: clock advance SECONDS (a whole number)";
    // The cast gives null outside scenario runs, where the system clock is installed and cannot be
    // moved.
    auto* clock = dynamic_cast<ScriptedRewardClock*>(runner.runtime().service<RewardClock>());
    if (!clock) return "no scripted wall clock in this runtime";
    clock->advance(seconds);
    return {};
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("clock advance", clock_advance);
}

[[maybe_unused]] const bool registered =
    engine::register_extension({"reward-timer", install, commands});

}  // namespace

}  // namespace sdk
