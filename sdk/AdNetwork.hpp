// The simulated ad network the game ships with, standing in for a real ads SDK. Everything
// it answers is raised from step(), which the runtime calls once a frame, so every callback
// runs on the main thread between frames' component steps.
//
// - Loads answer after `load_seconds`; each is filled with probability `fill_rate` (seeded
//   randomness: the same seed gives the same fills), else fails with `no_fill_text`.
// - A full-screen ad shows as an overlay: it opens, records an impression and a paid event,
//   then plays for `play_seconds` (`rewarded_play_seconds` for rewarded ads) and closes by
//   itself; a rewarded ad grants its reward just before closing, only when it played to the
//   end. The player may close it early with `close_key`. Only one overlay is in front at a
//   time: a second show fails to open.
// - A banner is visible once its load fills, unless it was hidden; each fill that is seen
//   records one impression and one paid event.
// - Settings (all optional): ads.load.seconds, ads.fill, ads.fail.text, ads.seed,
//   ads.play.seconds, ads.play.rewarded.seconds, ads.close.key, ads.currency, ads.source,
//   ads.reward.amount, ads.reward.type.
#pragma once
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sdk/Ads.hpp"

namespace engine {
class Log;
}

namespace sdk {

template <class>
class SimFullScreen;
class SimBanner;
struct SimAdState;

struct NetworkSettings {
    double load_seconds = 0.5;
    double fill_rate = 0.9;
    std::string no_fill_text = "No fill.";
    std::uint32_t seed = 20240301;
    double play_seconds = 5;
    double rewarded_play_seconds = 15;
    std::string close_key = "X";
    std::string currency = "USD";
    std::string ad_source = "Curbside Simulated Network";
    Reward reward{10, "coins"};

    // The defaults above, overridden by the "ads.*" settings; a bad value keeps its default
    // with an error line.
    static NetworkSettings from(const engine::Application& app, engine::Log& log);
};

class AdNetwork : public Ads, public std::enable_shared_from_this<AdNetwork> {
  public:
    explicit AdNetwork(NetworkSettings settings);

    // --- Ads ---
    void set_ios_app_pause_on_background(bool on) override { ios_pause_ = on; }
    void set_raise_ad_events_on_main_thread(bool on) override { main_thread_ = on; }
    void initialize(std::function<void(const InitializationStatus*)> done) override;
    void load_app_open(const std::string& unit, ScreenOrientation orientation,
                       const AdRequest& request, LoadCallback<AppOpenAd> done) override;
    void load_interstitial(const std::string& unit, const AdRequest& request,
                           LoadCallback<InterstitialAd> done) override;
    void load_rewarded(const std::string& unit, const AdRequest& request,
                       LoadCallback<RewardedAd> done) override;
    std::shared_ptr<BannerView> create_banner(const std::string& unit, AdSize size,
                                              AdPosition position) override;
    void subscribe_app_state(std::function<void(AppState)> listener) override;
    void open_ad_inspector(std::function<void(const AdError*)> closed) override;
    WallTime now() const override { return WallClock::now(); }

    // --- the platform and the player ---
    // Once a frame: dt seconds of real time pass; due answers and events are raised.
    // close_pressed: the player pressed the overlay's close key this frame.
    void step(double dt, bool close_pressed = false);
    // The app went to the background or came back; listeners hear it in the next step.
    void set_app_state(AppState state);
    // Ends the overlay in front. A rewarded ad grants its reward first when watched_to_end.
    void close_showing(bool watched_to_end);
    // The player clicks the banner (it opens and closes the advertiser's page) or the overlay
    // of that format.
    void click(AdFormat format);

    // --- what a tester reads ---
    std::optional<AdFormat> showing() const;
    int load_requests(AdFormat f) const { return loads_[index(f)]; }
    int opens(AdFormat f) const { return opens_[index(f)]; }
    int initialize_calls() const { return inits_; }
    bool banner_exists() const;
    bool banner_visible() const;
    bool ios_pause() const { return ios_pause_; }
    bool events_on_main_thread() const { return main_thread_; }
    const NetworkSettings& settings() const { return settings_; }

    // How a load is answered.
    enum class Fill { Ad, AdWithoutInfo, NoFill, Nothing };
    struct LoadAnswer {
        Fill fill = Fill::Ad;
        std::string error_text;
    };

  protected:
    virtual LoadAnswer answer_load(AdFormat f);
    // The error text when this show must fail to open.
    virtual std::optional<std::string> open_failure(AdFormat f);
    // nullopt: initialisation fails.
    virtual std::optional<InitializationStatus> answer_initialize();
    virtual std::optional<std::string> inspector_failure() { return std::nullopt; }
    virtual AdValue paid_value(AdFormat f);
    virtual std::string ad_source(AdFormat) { return settings_.ad_source; }
    virtual Reward reward() { return settings_.reward; }
    virtual double play_length(AdFormat f) const;

    void post(double delay, std::function<void()> event);
    static std::size_t index(AdFormat f) { return static_cast<std::size_t>(f); }
    NetworkSettings settings_;

  private:
    template <class>
    friend class SimFullScreen;
    friend class SimBanner;
    struct Pending {
        double due;
        std::function<void()> fire;
    };
    struct Overlay {
        std::weak_ptr<FullScreenAd> ad;
        SimAdState* state;
        AdFormat format;
        double played = 0;
        std::function<void(const Reward&)> on_earned;
    };
    template <class Ad, class Impl>
    void load_full_screen(AdFormat f, LoadCallback<Ad> done);
    ResponseInfo make_response(AdFormat f);
    void begin_show(const std::shared_ptr<FullScreenAd>& ad, SimAdState& state, AdFormat f,
                    std::function<void(const Reward&)> on_earned);
    void forget_overlay(const SimAdState* state);

    double clock_ = 0;
    std::vector<Pending> pending_;
    std::optional<Overlay> overlay_;
    std::weak_ptr<BannerView> banner_;
    std::mt19937 rng_;
    std::array<int, 4> loads_{};
    std::array<int, 4> opens_{};
    int inits_ = 0;
    int responses_ = 0;
    bool ios_pause_ = false;
    bool main_thread_ = false;
    std::vector<std::function<void(AppState)>> app_listeners_;
};

}  // namespace sdk
