// The ads SDK side: the shipped simulated network (seeded fills, load delays, the overlay
// that plays to its reward or is closed early), the revenue file, ad unit identifiers, and
// the controller's initialisation and a full game-mode round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "monetisation/Admobads.hpp"
#include "sdk/AdNetwork.hpp"
#include "sdk/AdsDouble.hpp"
#include "sdk/Attribution.hpp"

namespace fs = std::filesystem;

namespace {

// The smallest scene that holds the controller: one object with one Admobads component, which the
// tests then reach through find_component.
const engine::json kControllerScene =
    engine::json::parse(R"({"objects": [{"name": "Ads", "components": [{"type": "Admobads"}]}]})");

// Flattens a log so a whole run can be compared with one vector, which checks text, order and
// count together. Error lines get an "error: " prefix; lines of other levels stay bare, so a
// comparison tells errors apart but no other level.
std::vector<std::string> lines_of(const engine::Log& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
        out.push_back((l.level == engine::LogLevel::Error ? "error: " : "") + l.text);
    return out;
}

// The process id in the name keeps test processes running side by side out of each other's files.
// Nothing is created or removed here, so each caller cleans up its own path.
fs::path scratch_file(const std::string& name) {
    return fs::temp_directory_path() / ("curbside-ads-" + std::to_string(::getpid()) + "-" + name);
}

// One scripted answer to initialisation and the exact log it must leave.
struct InitCase {
    sdk::ScriptedAds::InitAnswer answer;
    std::vector<std::string> lines;
};

TEST(AdsInitialisation, LogsEachAdapterThenCompletionOrTheFailure) {
    using I = sdk::ScriptedAds::InitAnswer;
    const std::vector<InitCase> cases = {
        {I::Ok,
         {"Google Mobile Ads Initializing.", "Adapter ScriptedAdapter is Ready",
          "Adapter SleepyAdapter is NotReady", "Google Mobile Ads initialization complete."}},
        {I::NoAdapters,
         {"Google Mobile Ads Initializing.", "Google Mobile Ads initialization complete."}},
        {I::Fail,
         {"Google Mobile Ads Initializing.", "error: Google Mobile Ads initialization failed."}},
    };
    for (const auto& c : cases) {
        // A new runtime for each case, so neither the log nor the registered network of one answer
        // reaches the next.
        engine::Runtime rt;
        auto net = std::make_shared<sdk::ScriptedAds>();
        net->set_initialize(c.answer);
        rt.set_service<sdk::Ads>(net);
        // The network is stepped by unscaled time, so a time scale of 0 would not hold its answers
        // back. The lambda captures rt and net by reference; both live until the end of the loop
        // body, past the last frame.
        rt.add_service_step([&] { net->step(rt.time().unscaled_delta); });
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(kControllerScene, "ads", errors)) << errors;
        // Drops what loading the scene logged. The expected lines begin with "Initializing", so
        // initialisation has to start in the frames that follow, not during the load.
        rt.log().clear();
        for (int i = 0; i < 3; ++i) rt.run_frame(0.02f);
        EXPECT_EQ(lines_of(rt.log()), c.lines);
        // The flag is static and outlives each runtime. The failing case comes after two that set
        // it to true, so a stale value would show here.
        EXPECT_EQ(Admobads::_isInitialized, c.answer != I::Fail);
        EXPECT_EQ(net->initialize_calls(), 1);
    }
}

// Banner loads reuse their view; creating a view while one exists replaces it, destroying
// the old one first.
TEST(AdsBannerView, CreatingItAgainDestroysTheOldViewFirst) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    auto net = std::make_shared<sdk::ScriptedAds>();
    rt.set_service<sdk::Ads>(net);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(kControllerScene, "ads", errors)) << errors;
    auto* ads = rt.find_component<Admobads>();
    ASSERT_TRUE(ads);
    rt.log().clear();
    // The first call has no view yet and creates one before loading; the second finds it and only
    // loads, hence one creation and two loads in the log.
    ads->LoadAdBanner();
    ads->LoadAdBanner();
    EXPECT_EQ(lines_of(rt.log()),
              (std::vector<std::string>{"Creating banner view.", "Banner view created.",
                                        "Loading banner ad.", "Loading banner ad."}));
    // Holding the old view keeps it alive after the controller drops it. Its address cannot be
    // reused by the new view, so the inequality below is meaningful, and its response can still be
    // read.
    std::shared_ptr<sdk::BannerView> first = ads->_bannerView;
    ASSERT_TRUE(first);

    rt.log().clear();
    ads->CreateBannerView();
    EXPECT_EQ(lines_of(rt.log()),
              (std::vector<std::string>{"Creating banner view.", "Destroying banner view.",
                                        "Banner view created."}));
    ASSERT_TRUE(ads->_bannerView);
    EXPECT_NE(ads->_bannerView, first);
    // The old view is gone for good: its loads still in flight never fill it.
    rt.run_frame(0.02f);
    EXPECT_EQ(first->response_info(), nullptr);
}

// Loads of the network: answer after the delay, filled as the seeded draw says.
std::vector<std::string> load_answers(sdk::NetworkSettings s, int n) {
    auto net = std::make_shared<sdk::AdNetwork>(s);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        net->load_interstitial("unit", {},
                               [&](std::shared_ptr<sdk::InterstitialAd> ad, const sdk::AdError* e) {
                                   // Keeps three outcomes apart: an ad, an error's message, or a
                                   // callback that brought neither.
                                   out.push_back(ad ? "ad" : e ? e->message : "nothing");
                               });
    // Two half steps bracket the delay: after the first no answer may have come, after the second
    // all are due. Halving is exact in binary floating point, so the halves add up to the full
    // delay without rounding.
    net->step(s.load_seconds * 0.5);
    EXPECT_TRUE(out.empty()) << "answered before the load delay";
    net->step(s.load_seconds * 0.5);
    return out;
}

TEST(ShippedAdNetwork, LoadsAnswerAfterTheDelayWithSeededFills) {
    sdk::NetworkSettings s;
    s.fill_rate = 0.5;
    s.seed = 7;
    s.no_fill_text = "Nothing to show.";
    auto first = load_answers(s, 40);
    ASSERT_EQ(first.size(), 40u);
    // The second call builds a new network from the same settings, so equal answers mean the draws
    // follow from the seed and not from state left by the first run.
    EXPECT_EQ(load_answers(s, 40), first);
    int filled = static_cast<int>(std::count(first.begin(), first.end(), "ad"));
    // At a rate of 0.5 about 20 of 40 loads fill. The wide bounds catch a draw that is stuck or
    // nearly so without tying the test to one generator's exact sequence.
    EXPECT_GT(filled, 5);
    EXPECT_LT(filled, 35);
    // Together with the filled count this accounts for all 40 answers, so an unfilled load carries
    // the configured text and nothing else.
    EXPECT_EQ(std::count(first.begin(), first.end(), "Nothing to show."), 40 - filled);

    s.fill_rate = 0;
    EXPECT_EQ(load_answers(s, 3), (std::vector<std::string>{"Nothing to show.", "Nothing to show.",
                                                            "Nothing to show."}));
}

// Loads a rewarded ad and wires its events into the caller's list, which must outlive the ad
// because the handlers keep a reference to it. The fixed step of 1 s requires a load delay no
// longer than that; the caller here sets 0.5 s.
std::shared_ptr<sdk::RewardedAd> loaded_rewarded(sdk::AdNetwork& net,
                                                 std::vector<std::string>& events) {
    std::shared_ptr<sdk::RewardedAd> held;
    net.load_rewarded("unit", {},
                      [&](std::shared_ptr<sdk::RewardedAd> ad, const sdk::AdError*) { held = ad; });
    net.step(1);
    EXPECT_TRUE(held);
    // EXPECT_TRUE records a failure but goes on, so this return keeps the handlers from being set
    // through a null pointer.
    if (!held) return held;
    held->events.opened = [&] { events.push_back("opened"); };
    held->events.closed = [&] { events.push_back("closed"); };
    held->events.paid = [&](const sdk::AdValue& v) { events.push_back("paid " + v.currency_code); };
    held->events.failed_to_open = [&](const sdk::AdError& e) {
        events.push_back("failed " + e.message);
    };
    return held;
}

TEST(ShippedAdNetwork, RewardedOverlayGrantsItsRewardOnlyWhenPlayedToTheEnd) {
    sdk::NetworkSettings s;
    s.fill_rate = 1;
    s.load_seconds = 0.5;
    s.rewarded_play_seconds = 3;
    auto net = std::make_shared<sdk::AdNetwork>(s);

    std::vector<std::string> events;
    auto ad = loaded_rewarded(*net, events);
    ASSERT_TRUE(ad && ad->can_show());
    ad->show([&](const sdk::Reward& r) { events.push_back("earned " + r.type); });
    // Showing uses the ad up at once, before the network has been stepped.
    EXPECT_FALSE(ad->can_show());
    EXPECT_EQ(net->showing(), sdk::AdFormat::Rewarded);
    for (int i = 0; i < 14; ++i) net->step(0.2);  // 2.8 s: still playing
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "paid USD"}));
    // The fifteenth step of 0.2 s brings the total to 3 s, give or take rounding; the extra 0.02 s
    // carries it past the play time either way. The reward must come before the close.
    net->step(0.2);
    net->step(0.02);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "paid USD", "earned coins", "closed"}));
    EXPECT_FALSE(net->showing());

    // Closed early with the close key: no reward.
    events.clear();
    auto second = loaded_rewarded(*net, events);
    second->show([&](const sdk::Reward&) { events.push_back("earned"); });
    net->step(0.5);
    // The second argument is the close key for this step. Some 0.5 s of the 3 s have played, so no
    // reward is due, yet the paid event has already come: revenue does not depend on playing to
    // the end.
    net->step(0.02, true);
    net->step(0.02);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "paid USD", "closed"}));

    // An ad already shown cannot be shown again: it fails to open.
    events.clear();
    second->show([](const sdk::Reward&) {});
    net->step(0.02);
    EXPECT_EQ(events, (std::vector<std::string>{"failed The ad has already been shown."}));
}

// One setting that does not parse must not spoil its neighbours: the fill rate and currency still
// apply, and the single error names the key at fault.
TEST(ShippedAdNetwork, SettingsOverrideDefaultsAndBadValuesKeepThemWithAnError) {
    engine::Log log;
    log.set_stream(nullptr);
    engine::Application app(log);
    app.set_setting("ads.fill", "0.25");
    app.set_setting("ads.load.seconds", "soon");
    app.set_setting("ads.currency", "EUR");
    auto s = sdk::NetworkSettings::from(app, log);
    EXPECT_DOUBLE_EQ(s.fill_rate, 0.25);
    // Compared with a default-constructed value, so changing the default does not break the test.
    EXPECT_DOUBLE_EQ(s.load_seconds, sdk::NetworkSettings{}.load_seconds);
    EXPECT_EQ(s.currency, "EUR");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("ads.load.seconds"), std::string::npos);
}

// Interstitial has a setting, so it shows the scene value winning over it and then the setting
// itself. App open has none and falls through to the built-in identifier.
TEST(AdUnits, SceneValueThenSettingThenBuiltIn) {
    engine::Log log;
    engine::Application app(log);
    app.set_setting("ads.unit.interstitial", "from-setting");
    EXPECT_EQ(sdk::ad_unit(app, sdk::AdFormat::Interstitial, "from-scene"), "from-scene");
    EXPECT_EQ(sdk::ad_unit(app, sdk::AdFormat::Interstitial, ""), "from-setting");
    EXPECT_EQ(sdk::ad_unit(app, sdk::AdFormat::AppOpen, ""), "curbside-sim/app-open");
}

TEST(RevenueFile, AppendsOneJsonLinePerRecordAndNeverTruncates) {
    // Two folder levels that do not exist once the line below has run, so the writer has to create
    // them before its first record.
    fs::path file = scratch_file("revenue") / "nested" / "ad-revenue.jsonl";
    fs::remove_all(file.parent_path().parent_path());
    engine::Log log;
    {
        // The scope ends the first writer before a second one opens the same path, as a restart of
        // the game would. Finding both records afterwards shows that the second appended.
        sdk::FileAttribution a(file.string(), log);
        a.track_ad_revenue({"admob_sdk", 0.012, "USD", "Network A"});
    }
    sdk::FileAttribution again(file.string(), log);
    again.track_ad_revenue({"admob_sdk", 0.5, "EUR", ""});

    std::ifstream in(file);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["source"], "admob_sdk");
    EXPECT_EQ(records[0]["network"], "Network A");
    EXPECT_DOUBLE_EQ(records[1]["revenue"].get<double>(), 0.5);
    EXPECT_EQ(records[1]["currency"], "EUR");
    EXPECT_TRUE(log.lines().empty());
    fs::remove_all(file.parent_path().parent_path());
}

// The whole path in game mode, with the services installed by install_extensions rather than set
// by the test: load, show, close, reload, and the revenue line on disk.
TEST(AdsInTheGame, InterstitialPlaysClosesReloadsAndItsRevenueReachesTheFile) {
    fs::path file = scratch_file("game.jsonl");
    fs::remove(file);
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.app().set_setting("attribution.revenue.file", file.string());
    rt.app().set_setting("ads.fill", "1");
    rt.app().set_setting("ads.load.seconds", "0.1");
    rt.app().set_setting("ads.play.seconds", "1");
    engine::install_extensions(rt, engine::RunMode::Game);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(kControllerScene, "ads", errors)) << errors;
    auto* ads = rt.find_component<Admobads>();
    ASSERT_TRUE(ads);
    ads->LoadAdInter();
    // Ten frames are 0.2 s, twice the load delay of 0.1 s.
    for (int i = 0; i < 10; ++i) rt.run_frame(0.02f);
    ASSERT_TRUE(ads->_interstitialAd);
    ads->ShowAdInter();
    // Seventy frames are 1.4 s: 1 s of play, then room for the close and the reload it sets off.
    for (int i = 0; i < 70; ++i) rt.run_frame(0.02f);

    int loads = 0;
    for (const auto& l : rt.log().lines()) loads += l.text == "Loading interstitial ad.";
    // One load was asked for above; the other is the controller's own after the ad closed.
    EXPECT_EQ(loads, 2);
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["source"], "admob_sdk");
    EXPECT_EQ(j["currency"], "USD");
    EXPECT_EQ(j["network"], "Curbside Simulated Network");
    EXPECT_GT(j["revenue"].get<double>(), 0);
    // Two loads but one showing, so the file holds a single line.
    EXPECT_FALSE(std::getline(in, line));
    fs::remove(file);
}

// An ad source name from the settings is any bytes; a banner that loads with one that is not
// UTF-8 still logs its response and writes its revenue line, the bad bytes shown as U+FFFD.
TEST(AdsInTheGame, AnAdSourceNameThatIsNotUtf8ReachesTheLogAndTheRevenueFile) {
    fs::path file = scratch_file("not-utf8.jsonl");
    fs::remove(file);
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.app().set_setting("attribution.revenue.file", file.string());
    rt.app().set_setting("ads.fill", "1");
    rt.app().set_setting("ads.load.seconds", "0.1");
    // The byte 0xff occurs nowhere in valid UTF-8. The hex escape ends at the "w" because that is
    // no hex digit; a name going on with a letter from a to f would be swallowed into it.
    rt.app().set_setting("ads.source", "Net\xffwork");
    engine::install_extensions(rt, engine::RunMode::Game);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(kControllerScene, "ads", errors)) << errors;
    auto* ads = rt.find_component<Admobads>();
    ASSERT_TRUE(ads);
    ads->LoadAdBanner();
    for (int i = 0; i < 20; ++i) rt.run_frame(0.02f);

    // These three bytes are U+FFFD in UTF-8, one replacement for the one bad byte.
    const std::string shown = "Net\xef\xbf\xbdwork";
    bool logged = false;
    // The match at position 0 demands that the line starts with the message, and the source name
    // must stand in that same line as JSON.
    for (const auto& l : rt.log().lines())
        logged = logged || (l.text.find("Banner view loaded an ad with response") == 0 &&
                            l.text.find("\"AdSourceName\":\"" + shown + "\"") != std::string::npos);
    EXPECT_TRUE(logged);
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // The parser throws on bytes that are not UTF-8, so parsing alone already proves the line well
    // formed.
    EXPECT_EQ(nlohmann::json::parse(line)["network"], shown);
    fs::remove(file);
}

// The scripted ad clock moves by at most a century a step; beyond, its milliseconds overflow.
TEST(AdsScenarioCommands, ClockStepsBeyondACenturyAreRefused) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    engine::install_extensions(rt, engine::RunMode::Scenario);
    std::ostringstream out;
    engine::ScenarioRunner runner(rt, out);
    engine::add_extension_commands(runner);
    fs::path file = scratch_file("clock.scn");
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // run_file reads it. The first command is exactly the limit, 100 years of 365 days at 86400 s,
    // and must pass; 1e308 is still a finite double, so it has to be refused by range.
    std::ofstream(file) << "ads clock +3153600000\nads clock +1e308\n";
    EXPECT_FALSE(runner.run_file(file.string()));
    EXPECT_EQ(runner.failed(), 1);
    EXPECT_NE(out.str().find("clock.scn:2: error: usage: ads clock +SECONDS (0 to 3153600000)"),
              std::string::npos)
        << out.str();
    fs::remove(file);
}

}  // namespace
