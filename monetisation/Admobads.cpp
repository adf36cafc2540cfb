/*
 * Loads, shows and releases ads in four formats through the Google Mobile Ads SDK, and adds
 * scenario commands that drive and check them. One controller survives scene loads as the shared
 * instance; it initialises the SDK in on_start and tries an app-open ad when the app returns to
 * the foreground. The three full-screen formats share one path: a load request, an asynchronous
 * answer through take_loaded, event handlers, a show, then a reload on close or on failure to
 * open. The banner keeps a single view with its own handlers. SDK callbacks hold the controller
 * weakly, so late ones do nothing.
 */
#include "monetisation/Admobads.hpp"

#include <cmath>
#include <sstream>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/Attribution.hpp"

bool Admobads::_isInitialized = false;
engine::Ref<Admobads> Admobads::_instance;

namespace {

// The controller whose start initialised the SDK. In the game it lives as long as the
// process; a test's runtime ends with its controller, and the next runtime's network needs
// initialising again although _isInitialized is process-wide.
engine::Ref<Admobads> initialized_by;

// Missing info becomes an empty string, so a log line then ends after its prefix.
std::string response_text(const sdk::ResponseInfo* info) {
    return info ? info->to_string() : std::string();
}

// Numbers as the log shows them: 10, 2.5.
std::string amount_text(double v) {
    std::ostringstream s;
    // Fifteen significant digits hide binary rounding: 0.1 prints as 0.1, where seventeen digits
    // would print 0.10000000000000001.
    s.precision(15);
    s << v;
    return s.str();
}

// "RemoveAds": any non-zero integer switches the banner, interstitial and app-open ad off.
bool removeads_set(const Admobads& a) { return a.store().get_int("RemoveAds") != 0; }

// The amount stays in micros here, unlike in report_revenue: 2500 micros in USD logs as "Banner
// view paid 2500 USD."
std::string paid_text(const char* what, const sdk::AdValue& v) {
    return std::string(what) + " paid " + std::to_string(v.value_micros) + " " + v.currency_code +
           ".";
}

}  // namespace

// The log lines of each format, as the ad log reads them; nullptr where a format has none.
struct Admobads::FormatTexts {
    const char* name;  // what its paid line begins with
    const char* loaded;
    const char* load_failed;
    const char* unexpected;
    const char* impression;
    const char* clicked;
    const char* opened;
    const char* closed;
    const char* failed_to_open;
};

namespace {

// The tables are filled by position, so their strings must follow the field order of FormatTexts.
// They also have to outlive the ads, because the event handlers keep a pointer to their table.
const Admobads::FormatTexts kAppOpenTexts{
    "App open ad",
    "App open ad loaded with response : ",
    "App open ad failed to load an ad with error : ",
    "Unexpected error: App open ad load event fired with  null ad and null error.",
    "App open ad recorded an impression.",
    "App open ad was clicked.",
    "App open ad full screen content opened.",
    "App open ad full screen content closed.",
    "App open ad failed to open full screen content with error : ",
};

// The two null texts are read only by take_loaded and attach_full_screen_events, and the banner
// goes through neither.
const Admobads::FormatTexts kBannerTexts{
    "Banner view",
    "Banner view loaded an ad with response : ",
    "Banner view failed to load an ad with error : ",
    nullptr,
    "Banner view recorded an impression.",
    "Banner view was clicked.",
    "Banner view full screen content opened.",
    "Banner view full screen content closed.",
    nullptr,
};

const Admobads::FormatTexts kInterstitialTexts{
    "Interstitial ad",
    "Interstitial ad loaded with response : ",
    "Interstitial ad failed to load an ad with error : ",
    "Unexpected error: Interstitial load event fired with null ad and null error.",
    "Interstitial ad recorded an impression.",
    "Interstitial ad was clicked.",
    "Interstitial ad full screen content opened.",
    "Interstitial ad full screen content closed.",
    "Interstitial ad failed to open full screen content with error : ",
};

const Admobads::FormatTexts kRewardedTexts{
    "Rewarded ad",
    "Rewarded ad loaded with response : ",
    "Rewarded ad failed to load an ad with error : ",
    "Unexpected error: Rewarded load event fired with null ad and null error.",
    "Rewarded ad recorded an impression.",
    "Rewarded ad was clicked.",
    "Rewarded ad full screen content opened.",
    "Rewarded ad full screen content closed.",
    "Rewarded ad failed to open full screen content with error : ",
};

}  // namespace

// Common end of the three full-screen loads: the member pointer names the slot to fill. It returns
// true only when the ad is now held, and callers attach handlers or set the expiry only then. On
// an error, or an answer with neither ad nor error, the slot keeps what it had.
template <class Ad>
bool Admobads::take_loaded(const FormatTexts& t, std::shared_ptr<Ad> Admobads::*held,
                           std::shared_ptr<Ad> ad, const sdk::AdError* error) {
    if (error) {
        log().error(t.load_failed + error->message);
        return false;
    }
    if (!ad) {
        log().error(t.unexpected);
        return false;
    }
    log().info(t.loaded + response_text(ad->response_info()));
    // Two loads in flight: the later answer replaces the earlier ad.
    if (this->*held && this->*held != ad) (this->*held)->destroy();
    this->*held = ad;
    return true;
}

// Fills the events of a full-screen ad. The closed and failed_to_open handlers call reload, so a
// fresh ad is requested after each show. before_closed may be null and runs ahead of the reload;
// held_info may be null, and then paid events are logged but not reported as revenue.
void Admobads::attach_full_screen_events(sdk::FullScreenEvents& e, const FormatTexts& t,
                                         void (Admobads::*reload)(),
                                         void (Admobads::*before_closed)(),
                                         const sdk::ResponseInfo* (*held_info)(const Admobads&)) {
    // The controller owns the ad and the ad owns these handlers, so a strong pointer captured here
    // would form a cycle that keeps both alive.
    auto self = weak_self();
    const FormatTexts* texts = &t;
    e.paid = [self, texts, held_info](const sdk::AdValue& v) {
        auto a = self.lock();
        if (!a) return;
        a->log().info(paid_text(texts->name, v));
        if (held_info) a->report_revenue(held_info(*a), v);
    };
    e.impression = [self, texts] {
        if (auto a = self.lock()) a->log().info(texts->impression);
    };
    e.clicked = [self, texts] {
        if (auto a = self.lock()) a->log().info(texts->clicked);
    };
    e.opened = [self, texts] {
        if (auto a = self.lock()) a->log().info(texts->opened);
    };
    e.closed = [self, texts, reload, before_closed] {
        auto a = self.lock();
        if (!a) return;
        if (before_closed) (a.get()->*before_closed)();
        a->log().info(texts->closed);
        (a.get()->*reload)();
    };
    e.failed_to_open = [self, texts, reload](const sdk::AdError& error) {
        auto a = self.lock();
        if (!a) return;
        a->log().error(texts->failed_to_open + error.message);
        (a.get()->*reload)();
    };
}

void Admobads::describe(engine::Schema<Admobads>& s) {
    s.field("BannerAdmob", &Admobads::BannerAdmob)
        .field("InterAdmob", &Admobads::InterAdmob)
        .field("RewardAdmob", &Admobads::RewardAdmob)
        .field("OpenAdmob", &Admobads::OpenAdmob)
        .field("watched", &Admobads::watched)
        .field("debug", &Admobads::debug)
        .handler("LoadAdOpen", &Admobads::LoadAdOpen)
        .handler("DestroyAdopen", &Admobads::DestroyAdopen)
        .handler("ShowAdopen", &Admobads::ShowAdopen)
        .handler("LoadAdBanner", &Admobads::LoadAdBanner)
        .handler("ShowAd", &Admobads::ShowAd)
        .handler("HideAd", &Admobads::HideAd)
        .handler("LoadAdInter", &Admobads::LoadAdInter)
        .handler("ShowAdInter", &Admobads::ShowAdInter)
        .handler("LoadAdReward", &Admobads::LoadAdReward)
        .handler("ShowAdReward", &Admobads::ShowAdReward)
        .handler("ShowAdRewardCoin", &Admobads::ShowAdRewardCoin)
        .handler("ShowAdRewardCoin2", &Admobads::ShowAdRewardCoin2)
        .handler("ShowAdRewardSkipLevel", &Admobads::ShowAdRewardSkipLevel)
        .handler("ShowAdRewardContinueReward", &Admobads::ShowAdRewardContinueReward)
        .handler("LogResponseInfo", &Admobads::LogResponseInfo)
        .handler("LogResponseInfobanner", &Admobads::LogResponseInfobanner)
        .handler("LogResponseInfoInter", &Admobads::LogResponseInfoInter)
        .handler("LogResponseInfoReward", &Admobads::LogResponseInfoReward)
        .handler("OpenAdInspector", &Admobads::OpenAdInspector);
}

// shared_from_this needs a shared_ptr that already owns the object, so this cannot be called from
// a constructor.
std::weak_ptr<Admobads> Admobads::weak_self() {
    return std::static_pointer_cast<Admobads>(shared_from_this());
}

// Returns null after logging the error, so callers have to check the result before making a
// request.
sdk::Ads* Admobads::sdk_ads() {
    auto* ads = runtime().service<sdk::Ads>();
    if (!ads) log().error("Admobads: no ads service; the ad request is ignored.");
    return ads;
}

std::string Admobads::display_text() const { return object().name + " (Admobads)"; }

// --- creation and initialisation ----------------------------------------------------------

void Admobads::on_create() {
    // The first controller survives. Counting every live controller, as a plain count would,
    // lets two in one scene destroy each other and leave the game with none.
    Admobads* first = Instance();
    // Only a controller of this same runtime that is not already being destroyed counts as a
    // rival. In the other cases this one takes over as the instance.
    if (first && first != this && &first->runtime() == &runtime() &&
        !first->object().destroy_pending()) {
        set_enabled(false);
        runtime().destroy(&object());
        return;
    }
    runtime().keep_across_loads(&object());
    _instance = engine::Ref<Admobads>(this);
    if (auto* ads = sdk_ads()) {
        auto self = weak_self();
        ads->subscribe_app_state([self](sdk::AppState state) {
            if (auto a = self.lock()) a->OnAppStateChanged(state);
        });
    }
}

void Admobads::on_start() {
    // A duplicate turned away in on_create is not the instance, so it must not initialise the SDK
    // again.
    if (Instance() != this) return;
    auto* ads = runtime().service<sdk::Ads>();
    if (_isInitialized && initialized_by.get()) return;
    _isInitialized = false;
    if (!ads) {
        log().error("Admobads: no ads service; the ad request is ignored.");
        return;
    }
    ads->set_ios_app_pause_on_background(true);
    // The handlers change the controller's fields without any locking, so they depend on events
    // arriving on the main thread.
    ads->set_raise_ad_events_on_main_thread(true);
    log().info("Google Mobile Ads Initializing.");
    auto self = weak_self();
    ads->initialize([self](const sdk::InitializationStatus* status) {
        auto a = self.lock();
        if (!a) return;
        // A null status means failure. The flag then stays false, so a later on_start of the
        // instance tries again.
        if (!status) {
            a->log().error("Google Mobile Ads initialization failed.");
            return;
        }
        if (status->adapters)
            for (const auto& [name, state] : *status->adapters)
                a->log().info("Adapter " + name + " is " + sdk::adapter_state_name(state));
        a->log().info("Google Mobile Ads initialization complete.");
        _isInitialized = true;
        initialized_by = engine::Ref<Admobads>(a.get());
    });
}

// --- app-open -------------------------------------------------------------------------------

void Admobads::LoadAdOpen() {
    // The held ad is released before the new request, so nothing is held until the answer arrives.
    // A ShowAdopen in between finds no ad and sends a second request; take_loaded settles which of
    // the two answers stays.
    if (_appOpenAd) DestroyAdopen();
    log().info("Loading app open ad.");
    sdk::AdRequest request;
    auto* ads = sdk_ads();
    if (!ads) return;
    auto self = weak_self();
    std::string unit = sdk::ad_unit(runtime().app(), sdk::AdFormat::AppOpen, OpenAdmob);
    ads->load_app_open(
        unit, sdk::ScreenOrientation::LandscapeLeft, request,
        [self](std::shared_ptr<sdk::AppOpenAd> ad, const sdk::AdError* error) {
            auto a = self.lock();
            if (!a || !a->take_loaded(kAppOpenTexts, &Admobads::_appOpenAd, ad, error)) return;
            // The lifetime counts from the arrival of the ad, not from the request, so a slow load
            // does not shorten it.
            a->_expireTime = a->sdk_ads()->now() + a->TIMEOUT;
            a->RegisterEventHandlers(ad);
        });
}

// Does nothing when no ad is held. destroy() is called explicitly because reset() only drops this
// reference, and other shared pointers may still keep the object alive.
void Admobads::DestroyAdopen() {
    if (!_appOpenAd) return;
    log().info("Destroying app open ad.");
    _appOpenAd->destroy();
    _appOpenAd.reset();
}

// Shows the held ad only while it can be shown and the clock is strictly before _expireTime.
// Otherwise this call shows nothing and requests a replacement, which a later call can show. An
// expired ad is thus released by the load, not here.
void Admobads::ShowAdopen() {
    if (removeads_set(*this)) return;
    auto* ads = runtime().service<sdk::Ads>();
    if (_appOpenAd && _appOpenAd->can_show() && ads && ads->now() < _expireTime) {
        log().info("Showing app open ad.");
        _appOpenAd->show();
        return;
    }
    LoadAdOpen();
}

// With no ad held yet, the first return to the foreground only starts a load; a later return can
// show the ad once it has arrived.
void Admobads::OnAppStateChanged(sdk::AppState state) {
    log().info(std::string("App State changed to : ") + sdk::app_state_name(state));
    if (state == sdk::AppState::Foreground) ShowAdopen();
}

// The response info is looked up through the controller when a paid event fires, and is null if no
// app-open ad is held then.
void Admobads::RegisterEventHandlers(const std::shared_ptr<sdk::AppOpenAd>& ad) {
    attach_full_screen_events(
        ad->events, kAppOpenTexts, &Admobads::LoadAdOpen, nullptr,
        [](const Admobads& a) { return a._appOpenAd ? a._appOpenAd->response_info() : nullptr; });
}

// --- banner ---------------------------------------------------------------------------------

void Admobads::LoadAdBanner() {
    // The view is created once and reused: a second call loads into the same view with its
    // handlers still attached.
    if (removeads_set(*this)) return;
    if (!_bannerView) CreateBannerView();
    // Creation can fail, when there is no ads service or when the SDK returns no view, so the
    // pointer is checked again.
    if (!_bannerView) return;
    sdk::AdRequest request;
    log().info("Loading banner ad.");
    _bannerView->load(request);
}

void Admobads::CreateBannerView() {
    log().info("Creating banner view.");
    if (_bannerView) DestroyAd();
    auto* ads = sdk_ads();
    if (!ads) return;
    std::string unit = sdk::ad_unit(runtime().app(), sdk::AdFormat::Banner, BannerAdmob);
    _bannerView = ads->create_banner(unit, sdk::AdSize::banner(), sdk::AdPosition::Top);
    if (!_bannerView) return;
    // The handlers go on before the view is returned to LoadAdBanner, which loads it next;
    // attached after the load, they could miss its result.
    ListenToAdEvents();
    log().info("Banner view created.");
}

// The banner does not use attach_full_screen_events because its load results arrive as events on
// the view and closing it calls for no reload. The view stays in place, and each handler only logs
// or, for paid events, also reports revenue.
void Admobads::ListenToAdEvents() {
    if (!_bannerView) return;
    auto self = weak_self();
    auto& b = *_bannerView;
    // The view is reached through the controller and checked again, since DestroyAd may have
    // cleared it before the event runs.
    b.loaded = [self] {
        if (auto a = self.lock())
            a->log().info(kBannerTexts.loaded + response_text(a->_bannerView
                                                                  ? a->_bannerView->response_info()
                                                                  : nullptr));
    };
    b.load_failed = [self](const sdk::AdError& error) {
        if (auto a = self.lock()) a->log().error(kBannerTexts.load_failed + error.message);
    };
    b.paid = [self](const sdk::AdValue& v) {
        if (auto a = self.lock()) {
            a->log().info(paid_text(kBannerTexts.name, v));
            a->report_revenue(a->_bannerView ? a->_bannerView->response_info() : nullptr, v);
        }
    };
    b.impression = [self] {
        if (auto a = self.lock()) a->log().info(kBannerTexts.impression);
    };
    b.clicked = [self] {
        if (auto a = self.lock()) a->log().info(kBannerTexts.clicked);
    };
    b.opened = [self] {
        if (auto a = self.lock()) a->log().info(kBannerTexts.opened);
    };
    b.closed = [self] {
        if (auto a = self.lock()) a->log().info(kBannerTexts.closed);
    };
}

void Admobads::ShowAd() {
    if (removeads_set(*this) || !_bannerView) return;
    log().info("Showing banner view.");
    _bannerView->show();
}

void Admobads::HideAd() {
    // RemoveAds is deliberately not consulted: a banner already on screen when the purchase is
    // stored can still be hidden.
    if (!_bannerView) return;
    log().info("Hiding banner view.");
    _bannerView->hide();
}

// After this the next LoadAdBanner creates a new view and attaches the handlers again.
void Admobads::DestroyAd() {
    if (!_bannerView) return;
    log().info("Destroying banner view.");
    _bannerView->destroy();
    _bannerView.reset();
}

// --- interstitial ---------------------------------------------------------------------------

void Admobads::LoadAdInter() {
    // RemoveAds is checked in ShowAdInter, not here, so loads and the reload after closing go
    // ahead whatever its value.
    if (_interstitialAd) DestroyAdInter();
    log().info("Loading interstitial ad.");
    sdk::AdRequest request;
    auto* ads = sdk_ads();
    if (!ads) return;
    auto self = weak_self();
    std::string unit = sdk::ad_unit(runtime().app(), sdk::AdFormat::Interstitial, InterAdmob);
    ads->load_interstitial(
        unit, request, [self](std::shared_ptr<sdk::InterstitialAd> ad, const sdk::AdError* error) {
            auto a = self.lock();
            if (!a || !a->take_loaded(kInterstitialTexts, &Admobads::_interstitialAd, ad, error))
                return;
            a->RegisterEventHandlers(ad);
        });
}

// Unlike ShowAdopen, this starts no load when the ad is missing or not ready. New interstitials
// come from LoadAdInter, called directly or by the handlers after a close or a failure to open.
void Admobads::ShowAdInter() {
    if (removeads_set(*this)) return;
    if (!_interstitialAd || !_interstitialAd->can_show()) return;
    log().info("Showing interstitial ad.");
    _interstitialAd->show();
}

void Admobads::DestroyAdInter() {
    if (!_interstitialAd) return;
    log().info("Destroying interstitial ad.");
    _interstitialAd->destroy();
    _interstitialAd.reset();
}

void Admobads::RegisterEventHandlers(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    attach_full_screen_events(
        ad->events, kInterstitialTexts, &Admobads::LoadAdInter, nullptr, [](const Admobads& a) {
            return a._interstitialAd ? a._interstitialAd->response_info() : nullptr;
        });
}

// --- rewarded -------------------------------------------------------------------------------

void Admobads::LoadAdReward() {
    // Only the ad itself is replaced. OnCompleteMethod and watched stay as they are, because the
    // reload on close runs while the completion for the show just ended is still waiting for the
    // next frame.
    if (_rewardedAd) DestroyAdReward();
    log().info("Loading rewarded ad.");
    sdk::AdRequest request;
    auto* ads = sdk_ads();
    if (!ads) return;
    auto self = weak_self();
    std::string unit = sdk::ad_unit(runtime().app(), sdk::AdFormat::Rewarded, RewardAdmob);
    ads->load_rewarded(
        unit, request, [self](std::shared_ptr<sdk::RewardedAd> ad, const sdk::AdError* error) {
            auto a = self.lock();
            if (!a || !a->take_loaded(kRewardedTexts, &Admobads::_rewardedAd, ad, error)) return;
            a->RegisterEventHandlers(ad);
        });
}

void Admobads::DestroyAdReward() {
    if (!_rewardedAd) return;
    log().info("Destroying rewarded ad.");
    _rewardedAd->destroy();
    _rewardedAd.reset();
}

bool Admobads::IsRewardVideoAvailable() const { return _rewardedAd && _rewardedAd->can_show(); }

// Starts a show whose outcome is passed to CompleteMethod. The reward sets watched, closing the ad
// starts the completion, and the callback runs a frame later: true if the reward came before the
// close, false if the ad was closed without one. When no ad is available the callback is neither
// stored nor called.
void Admobads::ShowRewardVideo(std::function<void(bool)> CompleteMethod) {
    if (IsRewardVideoAvailable()) {
        OnCompleteMethod = std::move(CompleteMethod);
        // Cleared before each show, or a reward from an earlier video would count for this one.
        watched = false;
        auto self = weak_self();
        _rewardedAd->show([self](const sdk::Reward& reward) {
            if (auto a = self.lock()) a->RewardedVideoWatched(reward);
        });
        return;
    }
    if (debug) log().info(display_text() + "Rewarded ad cannot be shown.");
}

// Only records the reward; the caller's callback waits until the ad has closed.
void Admobads::RewardedVideoWatched(const sdk::Reward&) {
    if (debug) log().info(display_text() + "Admob RewardedVideoWatched");
    watched = true;
}

// val is copied when the ad closes, so a later show that resets watched cannot change the result
// delivered here.
engine::Sequence Admobads::CompleteMethodRewardedVideo(bool val) {
    // Waiting a frame lets the closed handler finish, including its reload, before the caller's
    // code runs.
    co_await engine::next_frame();
    // Ads shown through show_fixed_reward also end here on closing, and usually have no callback
    // stored.
    if (!OnCompleteMethod) co_return;
    // Cleared before the call: a callback that asks for another rewarded show keeps the
    // callback it stores for that one.
    auto complete = std::move(OnCompleteMethod);
    OnCompleteMethod = nullptr;
    complete(val);
}

// Rewarded revenue is not reported to the attribution SDK; the completion starts before the
// close line.
void Admobads::RegisterEventHandlers(const std::shared_ptr<sdk::RewardedAd>& ad) {
    attach_full_screen_events(ad->events, kRewardedTexts, &Admobads::LoadAdReward,
                              &Admobads::start_completion, nullptr);
}

// Runs as the before_closed step of the rewarded ad, so watched is read before the reload begins.
void Admobads::start_completion() {
    start_sequence("CompleteMethodRewardedVideo", CompleteMethodRewardedVideo(watched));
}

// --- rewarded with a fixed on-reward action -----------------------------------------------

void Admobads::log_reward_granted(const sdk::Reward& reward) {
    log().info("Rewarded ad granted a reward: " + amount_text(reward.amount) + " " + reward.type);
}

// Shows the rewarded ad with an action that runs directly on the reward instead of after the
// close. It leaves OnCompleteMethod and watched untouched. If no ad is available the action is
// dropped, with an error logged only when log_not_ready is set.
void Admobads::show_fixed_reward(bool log_not_ready,
                                 std::function<void(const sdk::Reward&)> on_reward) {
    if (!IsRewardVideoAvailable()) {
        if (log_not_ready) log().error("Rewarded ad is not ready yet.");
        return;
    }
    log().info("Showing rewarded ad.");
    _rewardedAd->show(std::move(on_reward));
}

void Admobads::ShowAdReward() {
    auto self = weak_self();
    show_fixed_reward(true, [self](const sdk::Reward& r) {
        if (auto a = self.lock()) a->log_reward_granted(r);
    });
}

// Differs from ShowAdReward only in staying silent when no ad is available.
void Admobads::ShowAdRewardCoin() {
    auto self = weak_self();
    show_fixed_reward(false, [self](const sdk::Reward& r) {
        if (auto a = self.lock()) a->log_reward_granted(r);
    });
}

void Admobads::ShowAdRewardCoin2() { ShowAdRewardCoin(); }

void Admobads::ShowAdRewardContinueReward() { ShowAdRewardCoin(); }

void Admobads::ShowAdRewardSkipLevel() {
    auto self = weak_self();
    show_fixed_reward(false, [self](const sdk::Reward& r) {
        auto a = self.lock();
        if (!a) return;
        auto& store = a->store();
        // Both counters move on before the scene is loaded again, so code in the reloaded scene
        // can read the new values. With TruckLevelNum at 4, the store holds 5 and the log line
        // reads "levelsuan5".
        store.set_int("TruckLevelID", store.get_int("TruckLevelID") + 1);
        store.set_int("TruckLevelNum", store.get_int("TruckLevelNum") + 1);
        a->runtime().load_scene(a->runtime().active_scene());
        a->log().info("levelsuan" + std::to_string(store.get_int("TruckLevelNum")));
        a->log_reward_granted(r);
    });
}

// --- revenue --------------------------------------------------------------------------------

void Admobads::report_revenue(const sdk::ResponseInfo* info, const sdk::AdValue& value) {
    auto* attribution = runtime().service<sdk::Attribution>();
    if (!attribution) {
        log().error("Admobads: no attribution service; the ad revenue is not reported.");
        return;
    }
    sdk::AdRevenue record;
    record.source = "admob_sdk";
    // Converts micros to whole currency units: 1500000 becomes 1.5. The division is done in float
    // and only then widened, so amounts above 16777216 micros may already be rounded before
    // dividing.
    record.revenue = static_cast<double>(static_cast<float>(value.value_micros) / 1000000.0f);
    record.currency = value.currency_code;
    // A late paid event of an ad a reload already replaced finds no adapter: the network is
    // left empty rather than credited to the ad now held.
    if (info && info->loaded_adapter) record.network = info->loaded_adapter->ad_source_name;
    attribution->track_ad_revenue(record);
}

// --- diagnostics ----------------------------------------------------------------------------

void Admobads::LogResponseInfo() {
    // Writes nothing without an ad, but an empty line when the ad has no response info.
    if (_appOpenAd) log().info(response_text(_appOpenAd->response_info()));
}

void Admobads::LogResponseInfobanner() {
    // Here missing response info also writes nothing, where the full-screen formats would log an
    // empty line.
    if (_bannerView && _bannerView->response_info())
        log().info(_bannerView->response_info()->to_string());
}

void Admobads::LogResponseInfoInter() {
    if (_interstitialAd) log().info(response_text(_interstitialAd->response_info()));
}

void Admobads::LogResponseInfoReward() {
    if (_rewardedAd) log().info(response_text(_rewardedAd->response_info()));
}

void Admobads::OpenAdInspector() {
    log().info("Opening ad Inspector.");
    auto* ads = sdk_ads();
    if (!ads) return;
    auto self = weak_self();
    // A null error means the inspector opened; both outcomes go to the info log.
    ads->open_ad_inspector([self](const sdk::AdError* error) {
        auto a = self.lock();
        if (!a) return;
        if (error)
            a->log().info("Ad Inspector failed to open with error: " + error->message);
        else
            a->log().info("Ad Inspector opened successfully.");
    });
}

CURBSIDE_COMPONENT(Admobads)

// --- scenario commands ----------------------------------------------------------------------
// admob ShowRewardVideo                   asks the controller for a rewarded ad, as a reward
//                                         screen would; the callback's values are recorded
// expect admob callbacks none|"V1 V2..."  the values the callbacks got so far, in order
// expect admob pending true|false         a completion callback is waiting
// expect admob available true|false       IsRewardVideoAvailable
// expect admob holds FORMAT true|false    an ad (the banner view) of that format is held
// expect admob instance PATH|none         the object of the surviving controller
// expect admob count N                    Admobads components in the loaded scenes
namespace {

using Args = std::vector<std::string>;

// Shared by the two commands: one appends the callback results, the other compares them.
struct Recorded {
    std::vector<bool> values;
};

// Returns an empty string on success and the error text otherwise, as the commands themselves do;
// v is left unchanged on an error.
std::string bool_word(const std::string& w, bool& v) {
    if (w != "true" && w != "false") return "expected true or false, found \"" + w + "\"";
    v = w == "true";
    return {};
}

// A wanted word other than true or false is reported as a usage error before any comparison.
std::string expect_bool(const char* what, bool found, const std::string& want) {
    bool w = false;
    if (auto e = bool_word(want, w); !e.empty()) return e;
    if (found == w) return {};
    return std::string("expected ") + what + " " + want + ", found " + (found ? "true" : "false");
}

// The result is compared as text, so its form matters: a false followed by a true gives "false
// true", with one space between.
std::string values_text(const std::vector<bool>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (bool b : v) s += (s.empty() ? "" : " ") + std::string(b ? "true" : "false");
    return s;
}

void admob_commands(engine::ScenarioRunner& runner) {
    auto recorded = std::make_shared<Recorded>();
    runner.add_command("admob", [recorded](engine::ScenarioRunner&, const Args& a) -> std::string {
        if (a.size() != 1 || a[0] != "ShowRewardVideo") return "usage: admob ShowRewardVideo";
        auto* ads = Admobads::Instance();
        if (!ads) return "no Admobads controller exists";
        // The callback can stay stored in the controller after the runner has gone, so it holds
        // the record weakly.
        std::weak_ptr<Recorded> rec = recorded;
        // The command succeeds even when no ad is available; the callback is then dropped and
        // nothing is recorded.
        ads->ShowRewardVideo([rec](bool v) {
            if (auto r = rec.lock()) r->values.push_back(v);
        });
        return {};
    });
    runner.add_command(
        "expect admob",
        [recorded](engine::ScenarioRunner& r, const Args& a) -> std::string {
            const char* usage =
                "usage: expect admob callbacks none|\"VALUES\", expect admob pending|available "
                "true|false, "
                "expect admob holds FORMAT true|false, expect admob instance PATH|none, expect "
                "admob count N";
            auto* ads = Admobads::Instance();
            if (a.size() == 2 && a[0] == "callbacks") {
                std::string found = values_text(recorded->values);
                return found == a[1] ? std::string()
                                     : "expected callbacks " + a[1] + ", found " + found;
            }
            if (a.size() == 2 && a[0] == "instance") {
                // "none" is handled before resolving, so it is not looked up as an object path.
                if (a[1] == "none")
                    return ads ? "expected no controller, found " + ads->object().name : "";
                std::string why;
                auto* o = r.resolve(a[1], why);
                if (!o) return why;
                if (!ads) return "expected the controller on \"" + a[1] + "\", found none";
                if (&ads->object() == o) return {};
                return "expected the controller on \"" + a[1] + "\", found it on \"" +
                       ads->object().name + "\"";
            }
            if (a.size() == 2 && a[0] == "count") {
                std::string found =
                    std::to_string(r.runtime().find_components<Admobads>(true).size());
                // Compared as text, so the expected number must be written plainly: "1" matches,
                // "01" does not.
                return found == a[1] ? std::string()
                                     : "expected " + a[1] + " Admobads, found " + found;
            }
            // The checks above also work without a controller; those below dereference it.
            if (!ads) return "expected a controller, found none";
            if (a.size() == 2 && a[0] == "pending")
                return expect_bool("a pending callback", bool(ads->OnCompleteMethod), a[1]);
            if (a.size() == 2 && a[0] == "available")
                return expect_bool("a rewarded ad available", ads->IsRewardVideoAvailable(), a[1]);
            if (a.size() == 3 && a[0] == "holds") {
                auto f = sdk::format_from_word(a[1]);
                if (!f) return usage;
                // App-open is the fallback arm, so a further format would need an arm of its own
                // or it would report the app-open ad.
                bool held = *f == sdk::AdFormat::Banner         ? bool(ads->_bannerView)
                            : *f == sdk::AdFormat::Interstitial ? bool(ads->_interstitialAd)
                            : *f == sdk::AdFormat::Rewarded     ? bool(ads->_rewardedAd)
                                                                : bool(ads->_appOpenAd);
                return expect_bool((std::string("a held ") + a[1]).c_str(), held, a[2]);
            }
            return usage;
        },
        true);
}

// Initialising this constant registers the commands during static initialisation; its value is not
// read, hence the attribute.
[[maybe_unused]] const bool admob_registered =
    engine::register_extension({"admob", nullptr, admob_commands});

}  // namespace
