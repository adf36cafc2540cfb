/*
 * Keeps at most one loaded rewarded ad and one loaded interstitial ready, and asks for a
 * replacement after each is used. initialize starts the first loads; a show method takes the ready
 * ad, hooks its events and shows it, and the closed or failed event drops it and loads the next.
 * Load answers and ad events reach the package through a weak pointer to the shared State. The
 * stored RemoveAds value turns off interstitials and the banner but not rewarded ads. The scenario
 * commands at the end set the debug switch and read the same state.
 */
#include "sdk/Mediation.hpp"

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/Ads.hpp"
#include "sdk/ScenarioReadings.hpp"

namespace sdk {

// What the loads' callbacks reach; they hold it weakly, so a late answer after the package
// is gone does nothing.
struct NetworkMediation::State {
    // The ad stays here while it is on screen and is cleared by its closed or failed_to_open
    // event.
    std::shared_ptr<RewardedAd> rewarded;
    std::shared_ptr<InterstitialAd> interstitial;
    // True from the request until its answer, whether ad or error, so that a second request is not
    // sent meanwhile.
    bool rewarded_loading = false;
    bool interstitial_loading = false;
    bool started = false;
};

namespace {

std::string advertiser_of(const FullScreenAd& ad) {
    const auto* info = ad.response_info();
    if (info && info->loaded_adapter) return info->loaded_adapter->ad_source_name;
    return "unknown";
}

std::string unit_setting(const engine::Application& app, const char* key, const char* format) {
    auto set = app.setting(key);
    return set.empty() ? std::string("curbside-mediation/") + format : set;
}

}  // namespace

NetworkMediation::NetworkMediation(engine::Runtime& rt)
    : rt_(rt),
      state_(std::make_shared<State>()),
      interstitial_unit_(unit_setting(rt.app(), "mediation.unit.interstitial", "interstitial")),
      rewarded_unit_(unit_setting(rt.app(), "mediation.unit.rewarded", "rewarded")) {
    auto d = rt.app().setting("mediation.debug");
    // Exactly these two spellings turn it on; "True" or "yes" leave it off.
    debug_ = d == "true" || d == "1";
}

Ads* NetworkMediation::ads() const { return rt_.service<Ads>(); }

bool NetworkMediation::removeads() const { return rt_.store().get_int("RemoveAds") != 0; }

void NetworkMediation::initialize() {
    ++inits_;
    state_->started = true;
    load_rewarded();
    load_interstitial();
}

void NetworkMediation::load_rewarded() {
    auto* net = ads();
    if (!net || state_->rewarded_loading || (state_->rewarded && state_->rewarded->can_show()))
        return;
    // Raised before the request: were the answer to come inside the call, it would still clear the
    // flag instead of being overwritten.
    state_->rewarded_loading = true;
    std::weak_ptr<State> weak = state_;
    net->load_rewarded(rewarded_unit_, AdRequest{},
                       [weak](std::shared_ptr<RewardedAd> ad, const AdError*) {
                           auto s = weak.lock();
                           if (!s) return;
                           s->rewarded_loading = false;
                           // On failure ad is null and just the flag is cleared; no retry starts
                           // here, so a later load_rewarded call has to ask again.
                           if (ad) s->rewarded = std::move(ad);
                       });
}

void NetworkMediation::load_interstitial() {
    auto* net = ads();
    if (!net || removeads() || state_->interstitial_loading ||
        (state_->interstitial && state_->interstitial->can_show()))
        return;
    state_->interstitial_loading = true;
    std::weak_ptr<State> weak = state_;
    net->load_interstitial(interstitial_unit_, AdRequest{},
                           [weak](std::shared_ptr<InterstitialAd> ad, const AdError*) {
                               auto s = weak.lock();
                               if (!s) return;
                               s->interstitial_loading = false;
                               if (ad) s->interstitial = std::move(ad);
                           });
}

void NetworkMediation::show_banner(BannerPosition, BannerType) { banner_wanted_ = true; }

// Worked out at each reading, so setting RemoveAds hides a banner that was asked for earlier.
bool NetworkMediation::banner_visible() const { return banner_wanted_ && !removeads(); }

bool NetworkMediation::user_consent_was_set() const { return rt_.store().has("UserConsent"); }

void NetworkMediation::set_user_consent(bool accepted) {
    // 1 is yes and 2 is no; either write creates the key that user_consent_was_set tests.
    rt_.store().set_int("UserConsent", accepted ? 1 : 2);
}

bool NetworkMediation::is_rewarded_video_available() const {
    return state_->rewarded && state_->rewarded->can_show();
}

bool NetworkMediation::is_interstitial_available() const {
    // RemoveAds is tested here as well as when loading, because an ad may have been loaded before
    // the value was set.
    return !removeads() && state_->interstitial && state_->interstitial->can_show();
}

void NetworkMediation::show_rewarded_video(std::function<void(bool, std::string)> done) {
    // Callers must check availability first: without a ready ad this returns and done is not
    // called.
    if (!is_rewarded_video_available()) return;
    auto ad = state_->rewarded;
    // Shared by the reward callback, which sets it, and the closed handler, which reads it; a
    // plain bool would be copied into each lambda. It stays false when the ad is closed without a
    // reward.
    auto earned = std::make_shared<bool>(false);
    std::string advertiser = advertiser_of(*ad);
    auto finish = [this, done, earned, advertiser, weak = std::weak_ptr<State>(state_)] {
        // this is captured as a raw pointer, so the locked state stands for the package still
        // being alive; no member is touched before this test.
        auto s = weak.lock();
        if (!s) return;
        // The old ad goes first, since load_rewarded returns at once while a showable ad is held.
        // done runs last, after the next load was asked for.
        s->rewarded.reset();
        load_rewarded();
        if (done) done(*earned, advertiser);
    };
    ad->events.closed = finish;
    ad->events.failed_to_open = [this, weak = std::weak_ptr<State>(state_)](const AdError&) {
        if (auto s = weak.lock()) {
            s->rewarded.reset();
            load_rewarded();
        }
    };
    ad->show([earned](const Reward&) { *earned = true; });
}

void NetworkMediation::show_interstitial(std::function<void(std::string)> closed) {
    if (!is_interstitial_available()) return;
    auto ad = state_->interstitial;
    std::string advertiser = advertiser_of(*ad);
    ad->events.closed = [this, closed, advertiser, weak = std::weak_ptr<State>(state_)] {
        auto s = weak.lock();
        if (!s) return;
        s->interstitial.reset();
        load_interstitial();
        if (closed) closed(advertiser);
    };
    ad->events.failed_to_open = [this, weak = std::weak_ptr<State>(state_)](const AdError&) {
        if (auto s = weak.lock()) {
            s->interstitial.reset();
            load_interstitial();
        }
    };
    ad->show();
}

void NetworkMediation::screen_write(std::string line) {
    rt_.log().info("[mediation] " + line);
    screen_.push_back(std::move(line));
}

}  // namespace sdk

// --- scenario commands ----------------------------------------------------------------------
// mediation debug on|off                      the package's debug switch
// expect mediation inits N                    initialise was called N times
// expect mediation banner visible|hidden      the package's banner is on screen or not
// expect mediation available rewarded|interstitial true|false
// expect mediation screen "TEXT"|none         the last line of the on-screen writer
namespace {

using Args = std::vector<std::string>;

sdk::NetworkMediation* mediation(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::NetworkMediation*>(r.runtime().service<sdk::Mediation>());
}

std::string mediation_command(engine::ScenarioRunner& r, const Args& a) {
    auto* m = mediation(r);
    if (!m) return "no mediation package";
    if (a.size() == 2 && a[0] == "debug" && (a[1] == "on" || a[1] == "off")) {
        m->set_debug(a[1] == "on");
        return {};
    }
    return "usage: mediation debug on|off";
}

std::string expect_mediation(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect mediation inits N, expect mediation banner visible|hidden, expect "
        "mediation available rewarded|interstitial true|false, expect mediation screen "
        "\"TEXT\"|none";
    auto* m = mediation(r);
    if (!m) return "no mediation package";
    // Takes a format and a value, one word more than the readings in the table below, so it is
    // compared here.
    if (a.size() == 3 && a[0] == "available" && (a[1] == "rewarded" || a[1] == "interstitial")) {
        bool found =
            a[1] == "rewarded" ? m->is_rewarded_video_available() : m->is_interstitial_available();
        return sdk::word(found) == a[2]
                   ? ""
                   : "expected " + a[1] + " " + a[2] + ", found " + sdk::word(found);
    }
    return sdk::expect_reading(
        "mediation", a, usage,
        {{"inits", [&] { return std::to_string(m->initialize_calls()); }},
         {"banner", [&] { return std::string(m->banner_visible() ? "visible" : "hidden"); }},
         {"screen", [&] {
              return m->screen_lines().empty() ? std::string("none") : m->screen_lines().back();
          }}});
}

// The run mode is ignored: game and scenario runs get the same package.
void install(engine::Runtime& rt, engine::RunMode) {
    rt.set_service<sdk::Mediation>(std::make_shared<sdk::NetworkMediation>(rt));
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("mediation", mediation_command);
    runner.add_command("expect mediation", expect_mediation, true);
}

[[maybe_unused]] const bool registered =
    engine::register_extension({"mediation", install, commands});

}  // namespace
