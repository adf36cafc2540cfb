// The ads SDK as the game sees it: initialise once, then per format an asynchronous load that
// calls back with an ad or an error, a can-show query, a show and a destroy, plus the events
// each ad raises. Every callback and event is raised on the main thread, from the runtime's
// frames (never from inside a call into the SDK), once the game has asked for that with
// set_raise_ad_events_on_main_thread.
//
// What ships is a local simulated ad network (sdk/AdNetwork.hpp): loads complete after a
// short delay with a fill rate, full-screen ads show as an overlay that closes when the ad has
// played or when the player closes it, paid events carry micro-unit values. Scenarios get
// ScriptedAds (sdk/AdsDouble.hpp), the same network driven by scenario commands.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Application;
class Runtime;
}  // namespace engine

namespace sdk {

using WallClock = std::chrono::system_clock;
using WallTime = WallClock::time_point;

enum class AdFormat { Banner, Interstitial, Rewarded, AppOpen };
// "banner", "interstitial", "rewarded", "app-open": the words settings and scenarios use.
const char* format_word(AdFormat f);
std::optional<AdFormat> format_from_word(std::string_view w);

enum class AppState { Background, Foreground };
// "Background" or "Foreground".
const char* app_state_name(AppState s);

enum class AdapterState { NotReady, Ready };
// "NotReady" or "Ready".
const char* adapter_state_name(AdapterState s);

enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight };

enum class AdPosition { Top, Bottom };

struct AdSize {
    int width = 320;
    int height = 50;
    // The standard banner, 320 x 50.
    static AdSize banner() { return {320, 50}; }
};

// What is asked for with a load; the game sends empty requests.
struct AdRequest {
    std::vector<std::string> keywords;
};

struct AdError {
    int code = 0;
    std::string message;
};

// The adapter (ad source) that filled an ad.
struct AdapterResponseInfo {
    std::string adapter_class_name;
    std::string ad_source_name;
    std::string ad_source_id;
};

// What the network says about the response that filled an ad.
struct ResponseInfo {
    std::string response_id;
    std::string mediation_adapter_class_name;
    std::optional<AdapterResponseInfo> loaded_adapter;
    // One line, as the log shows it.
    std::string to_string() const;
};

// The value of one paid impression.
struct AdValue {
    std::int64_t value_micros = 0;  // millionths of a currency unit
    std::string currency_code;      // ISO 4217, "USD"
};

struct Reward {
    double amount = 0;
    std::string type;
};

// What initialisation reports. An absent map means the network named no adapters.
struct InitializationStatus {
    std::optional<std::map<std::string, AdapterState>> adapters;
};

// Events of a full-screen ad. Set by whoever holds the ad; they die with the ad object.
struct FullScreenEvents {
    std::function<void(const AdValue&)> paid;
    std::function<void()> impression;
    std::function<void()> clicked;
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(const AdError&)> failed_to_open;
};

class FullScreenAd {
  public:
    virtual ~FullScreenAd() = default;
    // True while the ad is loaded, not yet shown and not destroyed.
    virtual bool can_show() const = 0;
    // Releases the ad; it raises no more events.
    virtual void destroy() = 0;
    // Null when the network gave none.
    virtual const ResponseInfo* response_info() const = 0;
    FullScreenEvents events;
};

class InterstitialAd : public FullScreenAd {
  public:
    virtual void show() = 0;
};

class AppOpenAd : public FullScreenAd {
  public:
    virtual void show() = 0;
};

class RewardedAd : public FullScreenAd {
  public:
    // on_earned runs when the ad has been watched to its reward, before it closes.
    virtual void show(std::function<void(const Reward&)> on_earned) = 0;
};

// A banner view: created once, then loaded, shown and hidden as often as wanted.
class BannerView {
  public:
    virtual ~BannerView() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
    virtual bool visible() const = 0;
    // Null until a load filled it.
    virtual const ResponseInfo* response_info() const = 0;

    std::function<void()> loaded;
    std::function<void(const AdError&)> load_failed;
    std::function<void(const AdValue&)> paid;
    std::function<void()> impression;
    std::function<void()> clicked;
    std::function<void()> opened;
    std::function<void()> closed;
};

// A load's answer: an ad, or an error, or (a faulty network) neither.
template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, const AdError* error)>;

class Ads {
  public:
    virtual ~Ads() = default;

    // The two settings made before initialising.
    virtual void set_ios_app_pause_on_background(bool on) = 0;
    virtual void set_raise_ad_events_on_main_thread(bool on) = 0;
    // done gets the status, or null when initialisation failed.
    virtual void initialize(std::function<void(const InitializationStatus*)> done) = 0;

    virtual void load_app_open(const std::string& unit, ScreenOrientation orientation,
                               const AdRequest& request, LoadCallback<AppOpenAd> done) = 0;
    virtual void load_interstitial(const std::string& unit, const AdRequest& request,
                                   LoadCallback<InterstitialAd> done) = 0;
    virtual void load_rewarded(const std::string& unit, const AdRequest& request,
                               LoadCallback<RewardedAd> done) = 0;
    virtual std::shared_ptr<BannerView> create_banner(const std::string& unit, AdSize size,
                                                      AdPosition position) = 0;

    // Calls listener whenever the app moves to the background or back to the foreground.
    virtual void subscribe_app_state(std::function<void(AppState)> listener) = 0;
    // Opens the network's ad inspector; closed gets an error when it could not open.
    virtual void open_ad_inspector(std::function<void(const AdError*)> closed) = 0;

    // The wall clock (local time) as the network reads it.
    virtual WallTime now() const = 0;
};

// The ad unit identifier of a format: the scene's value when it gives one, else the
// "ads.unit.banner" / "ads.unit.interstitial" / "ads.unit.rewarded" / "ads.unit.app-open"
// setting, else the built-in unit of the simulated network.
std::string ad_unit(const engine::Application& app, AdFormat format,
                    const std::string& scene_value);

}  // namespace sdk
