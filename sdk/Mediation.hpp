// The ad-mediation package as the reward screens see it: one process-wide instance that
// starts its advertisers, puts a banner on screen, shows rewarded videos and interstitials
// with callbacks, and keeps the player's consent decision.
//
// What ships (NetworkMediation) mediates over the same ad network as the ad controller
// (sdk::Ads, the simulated network in the game, ScriptedAds in scenarios) with its own ad
// units, the settings "mediation.unit.interstitial" and "mediation.unit.rewarded" (default
// "curbside-mediation/FORMAT"). Initialising loads one rewarded video and one interstitial;
// each reloads after it closes or fails to open. The banner is the package's own strip at
// the top (the network's banner view belongs to the ad controller).
//
// - The consent decision is kept in the saved key "UserConsent": 1 accepted, 2 refused; the
//   key's presence means a decision was recorded.
// - While "RemoveAds" is non-zero the banner stays hidden and no interstitial is loaded or
//   shown; rewarded videos are never switched off.
// - The debug switch is the setting "mediation.debug" ("true"/"1"); the on-screen debug
//   writer keeps its lines (and logs each, prefixed "[mediation] ").
// Every callback runs on the main thread, from the network's frame step.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace sdk {

class Ads;
class InterstitialAd;
class RewardedAd;

enum class BannerPosition { Top, Bottom };
enum class BannerType { Banner, SmartBanner, Adaptive };

class Mediation {
  public:
    virtual ~Mediation() = default;
    // Starts the advertisers; calling it again does no harm.
    virtual void initialize() = 0;
    virtual void show_banner(BannerPosition position, BannerType type) = 0;
    virtual void hide_banner() = 0;
    // True once any consent decision has been recorded.
    virtual bool user_consent_was_set() const = 0;
    virtual void set_user_consent(bool accepted) = 0;
    virtual bool is_rewarded_video_available() const = 0;
    // done(completed, advertiser) runs once, when the video has closed.
    virtual void show_rewarded_video(std::function<void(bool, std::string)> done) = 0;
    virtual bool is_interstitial_available() const = 0;
    // closed(advertiser) runs when the interstitial has closed.
    virtual void show_interstitial(std::function<void(std::string)> closed) = 0;
    virtual bool debug() const = 0;
    // The on-screen debug writer.
    virtual void screen_write(std::string line) = 0;
};

class NetworkMediation final : public Mediation {
  public:
    // Reads the network from rt's sdk::Ads service and the saved keys from rt's store at each
    // call, so a store replaced later is the one used.
    explicit NetworkMediation(engine::Runtime& rt);

    void initialize() override;
    void show_banner(BannerPosition position, BannerType type) override;
    void hide_banner() override { banner_wanted_ = false; }
    bool user_consent_was_set() const override;
    void set_user_consent(bool accepted) override;
    bool is_rewarded_video_available() const override;
    void show_rewarded_video(std::function<void(bool, std::string)> done) override;
    bool is_interstitial_available() const override;
    void show_interstitial(std::function<void(std::string)> closed) override;
    bool debug() const override { return debug_; }
    void screen_write(std::string line) override;

    // --- what a tester reads ---
    int initialize_calls() const { return inits_; }
    // Shown and not suppressed by "RemoveAds".
    bool banner_visible() const;
    bool banner_requested() const { return banner_wanted_; }
    const std::vector<std::string>& screen_lines() const { return screen_; }
    void set_debug(bool on) { debug_ = on; }

  private:
    struct State;
    void load_rewarded();
    void load_interstitial();
    bool removeads() const;
    Ads* ads() const;

    engine::Runtime& rt_;
    std::shared_ptr<State> state_;
    std::string interstitial_unit_, rewarded_unit_;
    bool debug_ = false;
    bool banner_wanted_ = false;
    int inits_ = 0;
    std::vector<std::string> screen_;
};

}  // namespace sdk
