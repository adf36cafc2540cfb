// The analytics SDK as the game sees it: a dependency check that answers asynchronously with
// a status, a collection switch, a session timeout and events with named 64-bit integer
// parameters. Answers run on the main thread, from a later frame.
//
// What ships (FileAnalytics) writes each event collected to a local event log, one JSON line
// per event, "analytics.file" (a setting), else analytics.jsonl under the user's data folder:
//
//   {"event":"level_start","parameters":{"level_name":2,"Level2_President":2}}
//
// Collection is off until the game switches it on; events logged while it is off are not
// written. Its dependency check answers "Available" unless the setting
// "analytics.dependencies" names another status. Scenarios get ScriptedAnalytics, which keeps
// every event with whether it was collected.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Deferred.hpp"

namespace engine {
class Log;
}

namespace sdk {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};
// The SDK's names: "Available", "UnavailableOther", ...
const char* dependency_status_name(DependencyStatus s);
std::optional<DependencyStatus> dependency_status_from_name(std::string_view name);

// The SDK's own event and parameter names.
inline constexpr const char* kEventLevelStart = "level_start";
inline constexpr const char* kParameterLevelName = "level_name";
inline constexpr const char* kEventLevelUp = "level_up";
inline constexpr const char* kParameterLevel = "level";

struct AnalyticsParameter {
    std::string name;
    std::int64_t value = 0;
};

struct AnalyticsEvent {
    std::string name;
    std::vector<AnalyticsParameter> parameters;
    bool collected = false;  // collection was on when it was logged
};

class Analytics {
  public:
    virtual ~Analytics() = default;
    virtual void check_and_fix_dependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void set_analytics_collection_enabled(bool on) = 0;
    virtual void set_session_timeout(std::chrono::seconds timeout) = 0;
    virtual void log_event(std::string_view name,
                           std::span<const AnalyticsParameter> parameters) = 0;
};

// The JSON line of an event (no newline).
std::string analytics_line(const AnalyticsEvent& e);

class FileAnalytics : public Analytics {
  public:
    // path empty: events are only kept in memory.
    FileAnalytics(std::string path, engine::Log& log, DependencyStatus answer);
    void check_and_fix_dependencies(std::function<void(DependencyStatus)> done) override;
    void set_analytics_collection_enabled(bool on) override { collection_ = on; }
    void set_session_timeout(std::chrono::seconds timeout) override { timeout_ = timeout; }
    void log_event(std::string_view name, std::span<const AnalyticsParameter> parameters) override;

    // Once a frame: owed answers run.
    void step() { deferred_.run(); }

    // --- what a tester reads ---
    bool collection() const { return collection_; }
    std::chrono::seconds session_timeout() const { return timeout_; }
    int checks() const { return checks_; }
    const std::vector<AnalyticsEvent>& events() const { return events_; }
    void set_answer(DependencyStatus s) { answer_ = s; }

  private:
    std::string path_;
    engine::Log& log_;
    DependencyStatus answer_;
    Deferred deferred_;
    bool collection_ = false;
    std::chrono::seconds timeout_{1800};
    int checks_ = 0;
    std::vector<AnalyticsEvent> events_;
};

// The scenario's analytics: FileAnalytics writing no file.
class ScriptedAnalytics final : public FileAnalytics {
  public:
    explicit ScriptedAnalytics(engine::Log& log)
        : FileAnalytics("", log, DependencyStatus::Available) {}
};

}  // namespace sdk
