/*
 * Records analytics events in memory and, when collection is on and a path is set, as JSON lines
 * in a file; it also answers the dependency check and provides the scenario commands for both. A
 * check only posts its answer, which runs when the service step installed below calls step, so a
 * caller never gets it inside its own call. The game gets FileAnalytics with a path and an answer
 * from its settings, other run modes the scripted kind without a file. The commands work on that
 * scripted kind alone and return an empty string for success.
 */
#include "sdk/Analytics.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/UserData.hpp"

namespace sdk {

namespace {
// Indexed by the value of DependencyStatus, so the order must match the enumerators. A new status
// needs its name at the same position and a larger array size.
constexpr std::array<const char*, 8> kStatusNames{
    "Available",           "UnavailableDisabled",   "UnavailableInvalid",
    "UnavailableMissing",  "UnavailablePermission", "UnavailableUpdaterequired",
    "UnavailableUpdating", "UnavailableOther",
};
}  // namespace

const char* dependency_status_name(DependencyStatus s) {
    return kStatusNames[static_cast<std::size_t>(s)];
}

// The match is exact, including upper and lower case; an unknown name gives nullopt and leaves the
// caller to choose a fallback.
std::optional<DependencyStatus> dependency_status_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kStatusNames.size(); ++i)
        if (name == kStatusNames[i]) return static_cast<DependencyStatus>(i);
    return std::nullopt;
}

std::string analytics_line(const AnalyticsEvent& e) {
    // The ordered kind of JSON object keeps insertion order, so "event" comes before "parameters"
    // and parameters stay in the order they were logged.
    nlohmann::ordered_json j;
    j["event"] = e.name;
    // Set before the loop so that an event without parameters still writes an empty object rather
    // than lacking the key.
    j["parameters"] = nlohmann::ordered_json::object();
    for (const auto& p : e.parameters) j["parameters"][p.name] = p.value;
    return j.dump();
}

FileAnalytics::FileAnalytics(std::string path, engine::Log& log, DependencyStatus answer)
    : path_(std::move(path)), log_(log), answer_(answer) {}

void FileAnalytics::check_and_fix_dependencies(std::function<void(DependencyStatus)> done) {
    // Counts requests, not answers, so a test sees the check before its answer has run.
    ++checks_;
    // The status is copied when the check is made; a set_answer between the call and the next step
    // affects later checks only. An empty callback is accepted and skipped.
    deferred_.post([done, s = answer_] {
        if (done) done(s);
    });
}

void FileAnalytics::log_event(std::string_view name,
                              std::span<const AnalyticsParameter> parameters) {
    // The collection switch is read once, at logging time. Switching it on later does not write
    // events that were dropped before.
    AnalyticsEvent e{std::string(name), {parameters.begin(), parameters.end()}, collection_};
    if (e.collected && !path_.empty()) append_line(path_, analytics_line(e), log_);
    // Kept whether collected or not, so scenarios can check dropped events too. The move must come
    // after the file line, which still reads e.
    events_.push_back(std::move(e));
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

// Null in game mode, where the service is a plain FileAnalytics, so the commands never act on the
// game's own event log.
sdk::ScriptedAnalytics* scripted(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedAnalytics*>(r.runtime().service<sdk::Analytics>());
}

std::string analytics_command(engine::ScenarioRunner& r, const Args& a) {
    auto* an = scripted(r);
    if (!an) return "no scripted analytics";
    if (a.size() == 2 && a[0] == "dependencies") {
        auto s = sdk::dependency_status_from_name(a[1]);
        if (!s)
            return "unknown dependency status \"" + a[1] + "\" (Available, UnavailableOther, ...)";
        an->set_answer(*s);
        return {};
    }
    return "usage: analytics dependencies STATUS";
}

// An event as the expectation writes it: NAME name=value name=value ...
std::string event_text(const sdk::AnalyticsEvent& e) {
    std::string s = e.name;
    for (const auto& p : e.parameters) s += " " + p.name + "=" + std::to_string(p.value);
    return s;
}

std::string expect_analytics(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect analytics checks|events N, expect analytics collection on|off, expect "
        "analytics timeout SECONDS, expect analytics event N \"NAME p=v ...\" [collected|dropped]";
    auto* an = scripted(r);
    if (!an) return "no scripted analytics";
    if (a.size() == 2 && (a[0] == "checks" || a[0] == "events")) {
        // Numbers are compared as text, so N must be written plainly: "3" matches three events,
        // "03" does not.
        auto found = std::to_string(a[0] == "checks" ? an->checks() : int(an->events().size()));
        return found == a[1] ? "" : "expected " + a[1] + " " + a[0] + ", found " + found;
    }
    if (a.size() == 2 && a[0] == "collection") {
        std::string found = an->collection() ? "on" : "off";
        return found == a[1] ? "" : "expected collection " + a[1] + ", found " + found;
    }
    if (a.size() == 2 && a[0] == "timeout") {
        auto found = std::to_string(an->session_timeout().count());
        return found == a[1] ? "" : "expected a session timeout of " + a[1] + " s, found " + found;
    }
    if ((a.size() == 3 || a.size() == 4) && a[0] == "event") {
        char* end = nullptr;
        long n = std::strtol(a[1].c_str(), &end, 10);
        if (a[1].empty() || *end || n < 0) return usage;
        // N counts from zero: with two events logged, 0 and 1 exist and 2 is reported as missing.
        if (n >= long(an->events().size()))
            return "expected event " + a[1] + ", found " + std::to_string(an->events().size()) +
                   " events";
        const auto& e = an->events()[n];
        std::string found = event_text(e);
        if (a.size() == 4) {
            if (a[3] != "collected" && a[3] != "dropped") return usage;
            // The same suffix is put on the expected text below, so one comparison covers both
            // content and state, as in "level_up level=2 (collected)". Without the fourth word the
            // state is not checked.
            found += e.collected ? " (collected)" : " (dropped)";
            return found == a[2] + " (" + a[3] + ")"
                       ? ""
                       : "expected event " + a[1] + " \"" + a[2] + "\" " + a[3] + ", found \"" +
                             found + "\"";
        }
        return found == a[2]
                   ? ""
                   : "expected event " + a[1] + " \"" + a[2] + "\", found \"" + found + "\"";
    }
    return usage;
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::FileAnalytics> an;
    if (mode == engine::RunMode::Game) {
        auto answer = sdk::DependencyStatus::Available;
        // An unset setting keeps Available. A name that is not a status is logged as an error and
        // also leaves Available, so a typing mistake does not stop the game from starting.
        if (auto set = rt.app().setting("analytics.dependencies"); !set.empty()) {
            if (auto s = sdk::dependency_status_from_name(set))
                answer = *s;
            else
                rt.log().error("Setting analytics.dependencies names no status: \"" + set + "\"");
        }
        an = std::make_shared<sdk::FileAnalytics>(
            sdk::user_data_file(rt.app(), "analytics.file", "analytics.jsonl"), rt.log(), answer);
    } else {
        an = std::make_shared<sdk::ScriptedAnalytics>(rt.log());
    }
    rt.set_service<sdk::Analytics>(an);
    // Owed answers run only from this step; without it the callback of a dependency check would
    // never be called. The captured pointer keeps the service alive for it.
    rt.add_service_step([an] { an->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("analytics", analytics_command);
    runner.add_command("expect analytics", expect_analytics, true);
}

// Runs at program start and hands over both functions, so nothing has to name them elsewhere.
[[maybe_unused]] const bool registered =
    engine::register_extension({"analytics", install, commands});

}  // namespace
