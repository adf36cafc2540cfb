/*
 * Gives scenarios an ads network whose answers are set beforehand, together with the text commands
 * that set and check them. A command's words reach ads_command or one of the two expect functions,
 * which find the ScriptedAds behind the runtime's Ads service and change or read its state. The
 * base network collects that state later through overrides such as answer_load and open_failure,
 * so an answer has to be scripted before the load or show it is meant for. Commands report by
 * string: empty means success, anything else is the message. Game mode installs the plain
 * simulated network instead, and the commands then refuse to run.
 */
#include "sdk/AdsDouble.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"

namespace sdk {

WallTime ScriptedAds::start_time() {
    using namespace std::chrono;
    // sys_days counts from midnight UTC, so the ten hours make this 10:00 UTC whatever the time
    // zone of the machine.
    return sys_days{year{2024} / March / 1} + hours{10};
}

namespace {
// Takes chance and waiting out of the base network, so that what happens depends on the scenario's
// commands alone.
NetworkSettings scripted_settings() {
    NetworkSettings s;
    s.load_seconds = 0;
    s.fill_rate = 1;
    // No finite playing time reaches infinity, so a full-screen ad does not run out by itself and
    // stays until "ads close" or "ads watch".
    s.play_seconds = std::numeric_limits<double>::infinity();
    s.rewarded_play_seconds = std::numeric_limits<double>::infinity();
    // With no close key the service step in install never asks the input, so a key pressed by a
    // scenario cannot close an ad by accident.
    s.close_key.clear();
    return s;
}
}  // namespace

// now_ needs its start here because a default time point would be the clock's epoch; after this
// only advance_clock moves it.
ScriptedAds::ScriptedAds() : AdNetwork(scripted_settings()), now_(start_time()) {}

// Queued answers come first and are used up one by one; the fill switch counts only when the queue
// is empty. With fill off and "fail" then "ok" queued, the first load fails with its own text, the
// second is filled and the third fails with the settings' no-fill text.
AdNetwork::LoadAnswer ScriptedAds::answer_load(AdFormat f) {
    auto& queue = next_loads_[index(f)];
    if (!queue.empty()) {
        LoadAnswer a = std::move(queue.front());
        queue.pop_front();
        return a;
    }
    if (fill_[index(f)]) return {};
    return {Fill::NoFill, settings_.no_fill_text};
}

// Hands out the scripted failure once: the show that asks for it uses it up, and the following one
// opens normally unless another failure is set.
std::optional<std::string> ScriptedAds::open_failure(AdFormat f) {
    auto text = std::move(fail_open_[index(f)]);
    // Moving from an optional leaves it engaged with a moved-from string, so without the reset
    // each later show would fail too.
    fail_open_[index(f)].reset();
    return text;
}

// Has three outcomes: no status at all for Fail, a status whose adapters are left at their default
// for NoAdapters, and a status with two adapters for Ok. One of those two is NotReady, so a game
// that reads the adapters meets both states. The setting is not used up and holds for later calls.
std::optional<InitializationStatus> ScriptedAds::answer_initialize() {
    if (init_ == InitAnswer::Fail) return std::nullopt;
    InitializationStatus s;
    if (init_ == InitAnswer::Ok)
        s.adapters = std::map<std::string, AdapterState>{{"ScriptedAdapter", AdapterState::Ready},
                                                         {"SleepyAdapter", AdapterState::NotReady}};
    return s;
}

}  // namespace sdk

namespace {

using Args = std::vector<std::string>;
using sdk::AdFormat;

// Gives null when the service is missing or is another kind of Ads, such as the network installed
// for the game; callers must check before use.
sdk::ScriptedAds* scripted(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedAds*>(r.runtime().service<sdk::Ads>());
}

const char* kUsage =
    "usage: ads next-load FORMAT ok|bare|empty|fail [\"TEXT\"], ads fill FORMAT on|off, ads close, "
    "ads watch, "
    "ads fail-open FORMAT [\"TEXT\"], ads background, ads foreground, ads clock +SECONDS, ads "
    "click FORMAT, "
    "ads init ok|fail|bare, ads inspector ok|fail \"TEXT\", ads paid FORMAT MICROS CURRENCY, "
    "ads source FORMAT \"NAME\", ads reward AMOUNT TYPE (FORMAT: banner, interstitial, rewarded, "
    "app-open)";

// Returns an empty string on success and the complaint otherwise. f is written only on success, so
// callers may leave it uninitialised but must return on a complaint before reading it.
std::string format_arg(const std::string& w, AdFormat& f) {
    auto parsed = sdk::format_from_word(w);
    if (!parsed) return "expected banner, interstitial, rewarded or app-open, found \"" + w + "\"";
    f = *parsed;
    return {};
}

bool number_arg(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5s" leaves end at the "s" and is
    // refused. An empty word also leaves end at the terminator and needs its own test. isfinite
    // turns away "inf", "nan" and values too large for a double, such as 1e999.
    return !w.empty() && !*end && std::isfinite(v);
}

// Builds the whole answer before queueing it, so a line with a mistake leaves the queue as it was.
// Here a[1] is the format, a[2] the kind of answer and a[3] the optional failure text: "next-load
// rewarded fail" queues NoFill with "No fill.".
std::string next_load(sdk::ScriptedAds& ads, const Args& a) {
    AdFormat f;
    if (a.size() < 3) return kUsage;
    if (auto e = format_arg(a[1], f); !e.empty()) return e;
    using Fill = sdk::AdNetwork::Fill;
    sdk::AdNetwork::LoadAnswer answer;
    if (a[2] == "ok" && a.size() == 3)
        answer.fill = Fill::Ad;
    else if (a[2] == "bare" && a.size() == 3)
        answer.fill = Fill::AdWithoutInfo;
    else if (a[2] == "empty" && a.size() == 3)
        answer.fill = Fill::Nothing;
    else if (a[2] == "fail" && a.size() <= 4)
        answer = {Fill::NoFill, a.size() == 4 ? a[3] : "No fill."};
    else
        return kUsage;
    // Of the four kinds of answer a banner takes only Ad and NoFill, so "bare" and "empty" are
    // refused here with a message of their own rather than the general usage.
    if (f == AdFormat::Banner && answer.fill != Fill::Ad && answer.fill != Fill::NoFill)
        return "a banner load is answered ok or fail";
    ads.queue_load(f, std::move(answer));
    return {};
}

// Runs one "ads" command; a[0] is the verb, the word "ads" itself not being among the arguments.
// Nearly every branch tests the number of words along with the verb, so a known verb with the
// wrong number of words falls through to the usage text at the end.
std::string ads_command(engine::ScenarioRunner& r, const Args& a) {
    auto* ads = scripted(r);
    if (!ads) return "no scripted ads network";
    if (a.empty()) return kUsage;
    const std::string& verb = a[0];
    AdFormat f;
    if (verb == "next-load") return next_load(*ads, a);
    if (verb == "fill" && a.size() == 3 && (a[2] == "on" || a[2] == "off")) {
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        ads->set_fill(f, a[2] == "on");
        return {};
    }
    if ((verb == "close" || verb == "watch") && a.size() == 1) {
        // Closing needs an ad in front, so a scenario that expected one and got none fails at this
        // line instead of passing silently.
        if (!ads->showing()) return "no ad is showing";
        // Both verbs close the ad; the flag is true for "watch" and false for "close".
        ads->close_showing(verb == "watch");
        return {};
    }
    if (verb == "fail-open" && (a.size() == 2 || a.size() == 3)) {
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        ads->fail_next_open(f, a.size() == 3 ? a[2] : "The ad failed to show.");
        return {};
    }
    if ((verb == "background" || verb == "foreground") && a.size() == 1) {
        ads->set_app_state(verb == "background" ? sdk::AppState::Background
                                                : sdk::AppState::Foreground);
        return {};
    }
    // The plus sign is required and at least one character must follow it, which keeps the substr
    // below from handing over an empty word.
    if (verb == "clock" && a.size() == 2 && a[1].size() > 1 && a[1][0] == '+') {
        double s;
        // A clock step beyond a century would overflow the clock's milliseconds.
        constexpr double kLongestStep = 100.0 * 365 * 24 * 3600;
        // The sign after the plus is still parsed, so "+-5" becomes -5 and is refused by the test
        // for negative steps: the clock only goes forward.
        if (!number_arg(a[1].substr(1), s) || s < 0 || s > kLongestStep)
            return "usage: ads clock +SECONDS (0 to 3153600000)";
        // Fractions are kept to the nearest millisecond: "+1.5" moves the clock by 1500 ms.
        ads->advance_clock(std::chrono::milliseconds(std::llround(s * 1000)));
        return {};
    }
    if (verb == "click" && a.size() == 2) {
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        ads->click(f);
        return {};
    }
    if (verb == "init" && a.size() == 2) {
        using I = sdk::ScriptedAds::InitAnswer;
        if (a[1] == "ok")
            ads->set_initialize(I::Ok);
        else if (a[1] == "fail")
            ads->set_initialize(I::Fail);
        else if (a[1] == "bare")
            ads->set_initialize(I::NoAdapters);
        else
            return kUsage;
        return {};
    }
    if (verb == "inspector" && a.size() == 2 && a[1] == "ok") {
        // An empty optional takes back an earlier "inspector fail".
        ads->set_inspector_failure(std::nullopt);
        return {};
    }
    if (verb == "inspector" && a.size() == 3 && a[1] == "fail") {
        ads->set_inspector_failure(a[2]);
        return {};
    }
    if (verb == "paid" && a.size() == 4) {
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        double micros;
        // The amount is read as a double, so whole numbers are checked by hand: 1500.5 differs
        // from its floor, 1500, and is refused, while 1500 passes.
        if (!number_arg(a[2], micros) || micros != std::floor(micros))
            return "usage: ads paid FORMAT MICROS CURRENCY";
        // Unlike a queued load, the value is not used up; it stays for the format until another
        // "ads paid" replaces it.
        ads->set_paid_value(f, {static_cast<std::int64_t>(micros), a[3]});
        return {};
    }
    if (verb == "source" && a.size() == 3) {
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        ads->set_ad_source(f, a[2]);
        return {};
    }
    if (verb == "reward" && a.size() == 3) {
        double amount;
        if (!number_arg(a[1], amount)) return "usage: ads reward AMOUNT TYPE";
        ads->set_reward({amount, a[2]});
        return {};
    }
    return kUsage;
}

// Reads a whole decimal count. Empty words, trailing characters as in "3x" and negative numbers
// are refused, and n is then left untouched.
bool count_arg(const std::string& w, int& n) {
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end || v < 0) return false;
    n = static_cast<int>(v);
    return true;
}

// expect ads showing FORMAT|none
// expect ads loads FORMAT N
// expect ads opens FORMAT N
// expect ads inits N
// expect ads banner visible|hidden|none
// expect ads setting main-thread|ios-pause true|false
// expect ads log info|error "TEXT" [count N]
std::string expect_ads(engine::ScenarioRunner& r, const Args& a) {
    // Log checks are listed here although expect_log_line handles them, so one usage text covers
    // the whole family.
    const char* usage =
        "usage: expect ads showing FORMAT|none, expect ads loads|opens FORMAT N, expect ads inits "
        "N, "
        "expect ads banner visible|hidden|none, expect ads setting main-thread|ios-pause "
        "true|false, "
        "expect ads log info|error \"TEXT\" [count N]";
    auto* ads = scripted(r);
    if (!ads) return "no scripted ads network";
    if (a.size() == 2 && a[0] == "showing") {
        auto s = ads->showing();
        std::string found = s ? sdk::format_word(*s) : "none";
        // The expected word is checked as well, so a misspelt format gets the usage text instead
        // of a mismatch that no run could satisfy.
        if (a[1] != "none" && !sdk::format_from_word(a[1])) return usage;
        return found == a[1] ? std::string() : "expected " + a[1] + " showing, found " + found;
    }
    if (a.size() == 3 && (a[0] == "loads" || a[0] == "opens")) {
        AdFormat f;
        int n;
        if (auto e = format_arg(a[1], f); !e.empty()) return e;
        if (!count_arg(a[2], n)) return usage;
        int found = a[0] == "loads" ? ads->load_requests(f) : ads->opens(f);
        if (found == n) return {};
        return "expected " + a[2] + " " + a[1] + " " + a[0] + ", found " + std::to_string(found);
    }
    if (a.size() == 2 && a[0] == "inits") {
        int n;
        if (!count_arg(a[1], n)) return usage;
        if (ads->initialize_calls() == n) return {};
        return "expected " + a[1] + " initialisations, found " +
               std::to_string(ads->initialize_calls());
    }
    if (a.size() == 2 && a[0] == "banner") {
        // Existence is asked before visibility, so "hidden" means a banner that exists but is not
        // visible, and "none" that there is no banner.
        std::string found = !ads->banner_exists()   ? "none"
                            : ads->banner_visible() ? "visible"
                                                    : "hidden";
        if (a[1] != "visible" && a[1] != "hidden" && a[1] != "none") return usage;
        return found == a[1] ? std::string() : "expected the banner " + a[1] + ", found " + found;
    }
    if (a.size() == 3 && a[0] == "setting" && (a[2] == "true" || a[2] == "false")) {
        bool found;
        if (a[1] == "main-thread")
            found = ads->events_on_main_thread();
        else if (a[1] == "ios-pause")
            found = ads->ios_pause();
        else
            return usage;
        // a[2] can only be "true" or "false" by now, so one comparison turns it into the wanted
        // value.
        if (found == (a[2] == "true")) return {};
        return "expected " + a[1] + " " + a[2] + ", found " + (found ? "true" : "false");
    }
    return usage;
}

// A line of the log exactly, at its level: the fixed texts are checked byte for byte.
std::string expect_log_line(engine::ScenarioRunner& r, const Args& a) {
    const char* usage = "usage: expect ads log info|error \"TEXT\" [count N]";
    if (a.size() != 2 && !(a.size() == 4 && a[2] == "count")) return usage;
    engine::LogLevel level;
    if (a[0] == "info")
        level = engine::LogLevel::Info;
    else if (a[0] == "error")
        level = engine::LogLevel::Error;
    else
        return usage;
    // -1 marks that no count was given, which keeps it apart from "count 0", the way to demand
    // that a line was not logged.
    int want = -1;
    if (a.size() == 4 && !count_arg(a[3], want)) return usage;
    int found = 0, other_level = 0;
    for (const auto& l : r.runtime().log().lines()) {
        if (l.text != a[1]) continue;
        (l.level == level ? found : other_level)++;
    }
    // Without a count one matching line is enough; with a count the number must match exactly, so
    // two lines fail "count 1".
    bool ok = want < 0 ? found > 0 : found == want;
    if (ok) return {};
    std::string what = want < 0 ? "a" : std::to_string(want);
    std::string msg =
        "expected " + what + " " + a[0] + " line \"" + a[1] + "\", found " + std::to_string(found);
    // Points out a right text at the wrong level, which would otherwise look like a line that was
    // never logged.
    if (other_level) msg += " (and " + std::to_string(other_level) + " at another level)";
    return msg;
}

// Chooses the network by run mode and puts it behind the Ads interface. The settings of the game's
// network come from the application; the scripted one brings its own.
void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::AdNetwork> net;
    if (mode == engine::RunMode::Game)
        net = std::make_shared<sdk::AdNetwork>(sdk::NetworkSettings::from(rt.app(), rt.log()));
    else
        net = std::make_shared<sdk::ScriptedAds>();
    rt.set_service<sdk::Ads>(net);
    engine::Runtime* runtime = &rt;
    // The step holds a share of the network, which therefore lives as long as the step does. The
    // runtime is held by plain pointer and must outlive it. The network advances by the unscaled
    // frame time.
    rt.add_service_step([net, runtime] {
        const auto& key = net->settings().close_key;
        net->step(runtime->time().unscaled_delta, !key.empty() && runtime->input().pressed(key));
    });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("ads", ads_command);
    runner.add_command("expect ads", expect_ads, true);
    // This command is registered under its longer name, so its arguments start at the level.
    // expect_ads has no branch for "log" and would answer such a line with its usage text.
    runner.add_command("expect ads log", expect_log_line, true);
}

// The initialiser does the registering when the program starts, so no other code has to call into
// this one; the variable exists only to run it.
[[maybe_unused]] const bool registered = engine::register_extension({"ads", install, commands});

}  // namespace
