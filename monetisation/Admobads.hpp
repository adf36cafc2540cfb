// Admobads: the game's one ad controller. It survives scene loads (a second copy destroys
// itself on creation), initialises the ads SDK once, holds at most one ad of each format
// (banner, interstitial, rewarded, app-open), shows them when other components ask, reloads
// a full-screen ad after each close or failed open, reports paid impressions to the
// attribution SDK and turns a rewarded show into a completion callback.
//
// Callers reach it through Instance(), which is null before the first controller exists:
//
//   if (auto* ads = Admobads::Instance()) ads->ShowAdInter();
//   if (auto* ads = Admobads::Instance())
//       ads->ShowRewardVideo([this](bool earned) { if (earned) GrantBonus(); });
//
// The rewarded completion callback:
//   - no rewarded ad held, or it cannot be shown: never called, nothing shown;
//   - otherwise called exactly once, one frame after the ad closed: true when the reward was
//     earned during this show, false when the player closed it before;
//   - a failed open leaves it pending: the next ShowRewardVideo replaces it, or the close of
//     the next rewarded ad shown by a fixed-reward button calls it with what `watched` then is.
// A callback that captures a component should guard against it being gone by then (the
// fixed-reward skip reloads the scene behind the ad); capture an engine::Ref, not `this`,
// when the caller's scene may unload in between.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "sdk/Ads.hpp"

class Admobads : public engine::Component {
  public:
    // --- fields, in the controller's order ---
    std::shared_ptr<sdk::BannerView> _bannerView;
    std::shared_ptr<sdk::InterstitialAd> _interstitialAd;
    std::shared_ptr<sdk::RewardedAd> _rewardedAd;
    std::chrono::seconds TIMEOUT{std::chrono::hours(4)};
    sdk::WallTime _expireTime{};
    std::shared_ptr<sdk::AppOpenAd> _appOpenAd;
    // Ad unit identifiers. Empty takes the "ads.unit.*" setting, then the built-in unit.
    std::string BannerAdmob;
    std::string InterAdmob;
    std::string RewardAdmob;
    std::string OpenAdmob;
    std::function<void(bool)> OnCompleteMethod;
    bool watched = false;
    bool debug = false;

    // --- process-wide ---
    static bool _isInitialized;
    static engine::Ref<Admobads> _instance;
    // The surviving controller, or null when none exists (yet, or any more).
    static Admobads* Instance() { return _instance.get(); }

    // --- app-open ---
    void LoadAdOpen();
    void DestroyAdopen();
    void ShowAdopen();
    void OnAppStateChanged(sdk::AppState state);

    // --- banner ---
    void LoadAdBanner();
    void CreateBannerView();
    void ListenToAdEvents();
    void ShowAd();
    void HideAd();
    void DestroyAd();

    // --- interstitial ---
    void LoadAdInter();
    void ShowAdInter();
    void DestroyAdInter();

    // --- rewarded ---
    void LoadAdReward();
    void DestroyAdReward();
    bool IsRewardVideoAvailable() const;
    void ShowRewardVideo(std::function<void(bool)> CompleteMethod);
    void RewardedVideoWatched(const sdk::Reward& reward);
    engine::Sequence CompleteMethodRewardedVideo(bool val);

    // --- rewarded with a fixed on-reward action (buttons) ---
    void ShowAdReward();
    void ShowAdRewardCoin();
    void ShowAdRewardCoin2();
    void ShowAdRewardSkipLevel();
    void ShowAdRewardContinueReward();

    // --- handlers of loaded ads ---
    void RegisterEventHandlers(const std::shared_ptr<sdk::AppOpenAd>& ad);
    void RegisterEventHandlers(const std::shared_ptr<sdk::InterstitialAd>& ad);
    void RegisterEventHandlers(const std::shared_ptr<sdk::RewardedAd>& ad);

    // --- diagnostics (buttons) ---
    void LogResponseInfo();
    void LogResponseInfobanner();
    void LogResponseInfoInter();
    void LogResponseInfoReward();
    void OpenAdInspector();

    void on_create() override;
    void on_start() override;

    static void describe(engine::Schema<Admobads>& s);

    // The log lines of one ad format (a table in the .cpp).
    struct FormatTexts;

  private:
    // What every full-screen format does with a load answer: log it, hold the ad (a later
    // answer replaces an earlier one), attach its handlers.
    template <class Ad>
    bool take_loaded(const FormatTexts& t, std::shared_ptr<Ad> Admobads::*held,
                     std::shared_ptr<Ad> ad, const sdk::AdError* error);
    // The handlers of a held full-screen ad. reload runs after a close and after a failed
    // open; before_closed, when set, runs ahead of the close line; held_info, when set, gives
    // the response information its revenue is reported with (unset: not reported).
    void attach_full_screen_events(sdk::FullScreenEvents& e, const FormatTexts& t,
                                   void (Admobads::*reload)(), void (Admobads::*before_closed)(),
                                   const sdk::ResponseInfo* (*held_info)(const Admobads&));
    void start_completion();
    sdk::Ads* sdk_ads();
    // The scene object's name and the type name in parentheses, as debug lines begin.
    std::string display_text() const;
    // Shows the held rewarded ad with a fixed on-reward action.
    void show_fixed_reward(bool log_not_ready, std::function<void(const sdk::Reward&)> on_reward);
    void log_reward_granted(const sdk::Reward& reward);
    void report_revenue(const sdk::ResponseInfo* info, const sdk::AdValue& value);
    std::weak_ptr<Admobads> weak_self();
};
