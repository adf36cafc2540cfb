/*
 * Appends each ad revenue record as a JSON line to a local file and lets scenarios check revenue
 * records and the push token. The game gets FileAttribution with the path worked out here; other
 * run modes get RecordingAttribution, whose records the expect commands read. A mismatch is
 * described with the same JSON text that the file would hold. No service step is installed,
 * because a record is written within the call that reports it.
 */
#include "sdk/Attribution.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "engine/Extensions.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"

namespace fs = std::filesystem;

namespace sdk {

// Keys are written in the order they are set here, and the line break is left to the caller.
std::string revenue_line(const AdRevenue& record) {
    nlohmann::ordered_json j;
    j["source"] = record.source;
    j["revenue"] = record.revenue;
    j["currency"] = record.currency;
    j["network"] = record.network;
    return j.dump();
}

// Takes the first that is not empty: the setting, used as it stands, then XDG_DATA_HOME, then
// .local/share under HOME, then the temporary folder. An environment variable that is set but
// empty counts as unset, since it would otherwise give a path relative to the working folder.
std::string revenue_file_path(const engine::Application& app) {
    if (auto set = app.setting("attribution.revenue.file"); !set.empty()) return set;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return (base / "curbside" / "ad-revenue.jsonl").string();
}

void FileAttribution::track_ad_revenue(const AdRevenue& record) {
    // Passing an error code keeps create_directories from throwing. The code is not looked at,
    // because a missing folder makes the open below fail, and that is reported.
    std::error_code ec;
    fs::path p(path_);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // Append only: earlier records are the history a tester reads back.
    std::ofstream out(path_, std::ios::app);
    if (out) out << revenue_line(record) << '\n';
    // Tested separately from the write, so a file that could not be opened is logged as well. The
    // record is then lost, but the game goes on.
    if (!out) log_.error("Cannot append the ad revenue record to " + path_);
}

}  // namespace sdk

namespace {

sdk::RecordingAttribution* recorder(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::RecordingAttribution*>(r.runtime().service<sdk::Attribution>());
}

std::string describe(const sdk::AdRevenue& a) { return sdk::revenue_line(a); }

// expect revenue N
// expect revenue last SOURCE AMOUNT CURRENCY NETWORK
std::string expect_revenue(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    const char* usage =
        "usage: expect revenue N, or expect revenue last SOURCE AMOUNT CURRENCY NETWORK";
    auto* rec = recorder(r);
    if (!rec) return "no recording attribution service";
    const auto& all = rec->records();
    // A single word must be a count, so "expect revenue last" without its four values ends in the
    // usage text.
    if (a.size() == 1) {
        char* end = nullptr;
        long n = std::strtol(a[0].c_str(), &end, 10);
        if (a[0].empty() || *end) return usage;
        if (static_cast<long>(all.size()) == n) return {};
        std::string found = std::to_string(all.size()) + " revenue records";
        if (!all.empty()) found += ", the last " + describe(all.back());
        return "expected " + a[0] + " revenue records, found " + found;
    }
    if (a.size() != 5 || a[0] != "last") return usage;
    if (all.empty()) return "expected a revenue record, found none";
    const auto& last = all.back();
    char* end = nullptr;
    double amount = std::strtod(a[2].c_str(), &end);
    if (a[2].empty() || *end) return usage;
    // Texts must match exactly, the amount within a small tolerance, as decimal fractions are
    // rarely exact in a double. For 2 it is about 0.000002; the fixed 1e-9 leaves some room when
    // the expected amount is 0.
    bool same = last.source == a[1] &&
                std::fabs(last.revenue - amount) <= 1e-9 + 1e-6 * std::fabs(amount) &&
                last.currency == a[3] && last.network == a[4];
    if (same) return {};
    return "expected the last revenue record " + a[1] + " " + a[2] + " " + a[3] + " \"" + a[4] +
           "\", found " + describe(last);
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    if (mode == engine::RunMode::Game) {
        rt.set_service<sdk::Attribution>(
            std::make_shared<sdk::FileAttribution>(sdk::revenue_file_path(rt.app()), rt.log()));
        return;
    }
    rt.set_service<sdk::Attribution>(std::make_shared<sdk::RecordingAttribution>());
}

// expect attribution token "TOKEN"|none
std::string expect_token(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    auto* rec = recorder(r);
    if (!rec) return "no recording attribution service";
    if (a.size() != 2 || a[0] != "token") return "usage: expect attribution token \"TOKEN\"|none";
    // An empty token is shown as "none", so the same word serves in the command and in the
    // message.
    std::string found = rec->push_token().empty() ? "none" : rec->push_token();
    return found == a[1] ? "" : "expected the push token " + a[1] + ", found " + found;
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("expect revenue", expect_revenue, true);
    runner.add_command("expect attribution", expect_token, true);
}

[[maybe_unused]] const bool registered =
    engine::register_extension({"attribution", install, commands});

}  // namespace
