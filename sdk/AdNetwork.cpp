/*
 * Simulates an ad network in process, answering loads, shows and clicks with events on its own
 * clock. A request draws its outcome at once and post() queues the answer; step() advances the
 * clock, plays or closes the one full-screen ad and then fires what is due, so nothing happens
 * unless it keeps being called. The network refers to delivered ads weakly: their holder owns
 * them, and dropping or destroying one silences its queued events. Random draws share one seeded
 * generator, so their results depend on the order of the calls.
 */
#include "sdk/AdNetwork.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/Application.hpp"
#include "engine/Log.hpp"

namespace sdk {

namespace {

// Accepts only a finite number that fills the whole text: "12s" stops at the s and is refused. The
// empty text needs its own test, since strtod gives 0 for it with nothing left over. On failure
// out is untouched.
bool read_double(const std::string& text, double& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Calls a copy of the handler: it may replace or drop the original while it runs.
template <class F, class... A>
void raise(const F& handler, const A&... args) {
    if (!handler) return;
    F copy = handler;
    copy(args...);
}

}  // namespace

NetworkSettings NetworkSettings::from(const engine::Application& app, engine::Log& log) {
    NetworkSettings s;
    // A missing setting keeps the default silently, a bad one with a log line. Both bounds are
    // allowed: an "ads.fill" of 1 is taken, 1.5 is refused.
    auto number = [&](const char* key, double& field, double lo, double hi) {
        std::string text = app.setting(key);
        if (text.empty()) return;
        double v;
        if (read_double(text, v) && v >= lo && v <= hi)
            field = v;
        else
            log.error(std::string("Setting ") + key + " must be a number from " +
                      std::to_string(lo) + " to " + std::to_string(hi) + ", found \"" + text +
                      "\"; keeping " + std::to_string(field));
    };
    auto text = [&](const char* key, std::string& field) {
        if (auto t = app.setting(key); !t.empty()) field = t;
    };
    number("ads.load.seconds", s.load_seconds, 0, 3600);
    number("ads.fill", s.fill_rate, 0, 1);
    number("ads.play.seconds", s.play_seconds, 0, 3600);
    number("ads.play.rewarded.seconds", s.rewarded_play_seconds, 0, 3600);
    number("ads.reward.amount", s.reward.amount, 0, 1e9);
    // Read through a double, which holds every 32-bit value exactly; the upper bound keeps the
    // cast in range. A fraction is cut off: 7.9 gives seed 7.
    double seed = s.seed;
    number("ads.seed", seed, 0, 4294967295.0);
    s.seed = static_cast<std::uint32_t>(seed);
    text("ads.fail.text", s.no_fill_text);
    text("ads.close.key", s.close_key);
    text("ads.currency", s.currency);
    text("ads.source", s.ad_source);
    text("ads.reward.type", s.reward.type);
    return s;
}

// --- the network's ads -------------------------------------------------------------------

// A full-screen ad is shown at most once; a destroyed one raises nothing more.
struct SimAdState {
    // Set by the first show that reaches the network, even if that show is then refused.
    bool used = false;
    bool destroyed = false;
};

// One class serves all three full-screen formats. Its SimAdState base gives the network a view of
// the flags that does not depend on the format. Instances must be owned by a shared_ptr, as
// show_now calls shared_from_this.
template <class Base>
class SimFullScreen final : public Base,
                            public SimAdState,
                            public std::enable_shared_from_this<SimFullScreen<Base>> {
  public:
    SimFullScreen(std::weak_ptr<AdNetwork> net, AdFormat f, std::optional<ResponseInfo> info)
        : net_(std::move(net)), format_(f), info_(std::move(info)) {}

    bool can_show() const override { return !used && !destroyed; }
    void destroy() override {
        // Destroying the ad on screen also takes it off the screen, without a close event. An ad
        // that is not showing leaves the current one alone, as forget_overlay compares the state's
        // address.
        destroyed = true;
        if (auto n = net_.lock()) n->forget_overlay(this);
    }
    const ResponseInfo* response_info() const override { return info_ ? &*info_ : nullptr; }

    // The overload that does not fit the base has an empty body: a rewarded ad shows only with a
    // reward handler, the other formats only without one.
    void show() {
        if constexpr (!std::is_same_v<Base, RewardedAd>) show_now({});
    }
    void show(std::function<void(const Reward&)> on_earned) {
        if constexpr (std::is_same_v<Base, RewardedAd>) show_now(std::move(on_earned));
    }

  private:
    void show_now(std::function<void(const Reward&)> on_earned) {
        auto n = net_.lock();
        // A destroyed ad stays silent, while a used one goes on to begin_show and gets a
        // failed_to_open event.
        if (!n || destroyed) return;
        n->begin_show(this->shared_from_this(), *this, format_, std::move(on_earned));
    }
    std::weak_ptr<AdNetwork> net_;
    AdFormat format_;
    std::optional<ResponseInfo> info_;
};

class SimBanner final : public BannerView, public std::enable_shared_from_this<SimBanner> {
  public:
    explicit SimBanner(std::weak_ptr<AdNetwork> net) : net_(std::move(net)) {}

    void load(const AdRequest&) override {
        auto n = net_.lock();
        if (!n || destroyed_) return;
        ++n->loads_[AdNetwork::index(AdFormat::Banner)];
        // Outcome and response information are settled now; only their delivery waits for
        // load_seconds.
        auto answer = n->answer_load(AdFormat::Banner);
        std::weak_ptr<SimBanner> self = shared_from_this();
        std::optional<ResponseInfo> info;
        if (answer.fill == AdNetwork::Fill::Ad) info = n->make_response(AdFormat::Banner);
        n->post(n->settings_.load_seconds, [self, answer, info] {
            auto b = self.lock();
            if (!b || b->destroyed_) return;
            // A failed load leaves an earlier fill and its information in place, so a visible
            // banner stays visible.
            if (answer.fill == AdNetwork::Fill::NoFill || answer.fill == AdNetwork::Fill::Nothing) {
                AdError e{3, answer.error_text};
                raise(b->load_failed, e);
                return;
            }
            b->info_ = info;
            b->filled_ = true;
            // Each fill earns its own impression, so a reload of a visible banner is paid again.
            b->seen_ = false;
            raise(b->loaded);
            // Checked after the loaded handler: if that hides the banner, the impression waits for
            // the next show().
            b->maybe_seen();
        });
    }
    void show() override {
        shown_ = true;
        maybe_seen();
    }
    void hide() override { shown_ = false; }
    void destroy() override { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    bool visible() const override { return shown_ && filled_ && !destroyed_; }
    const ResponseInfo* response_info() const override { return info_ ? &*info_ : nullptr; }

    void click() {
        auto n = net_.lock();
        if (!n || !visible()) return;
        std::weak_ptr<SimBanner> self = shared_from_this();
        n->post(0, [self] {
            auto b = self.lock();
            if (!b || b->destroyed_) return;
            raise(b->clicked);
            raise(b->opened);
            raise(b->closed);
        });
    }

  private:
    // The first time a fill is on screen it records its impression and is paid for.
    void maybe_seen() {
        auto n = net_.lock();
        if (!n || seen_ || !visible()) return;
        // Set before the event is posted, so a second show() in the meantime cannot record the
        // same fill twice.
        seen_ = true;
        std::weak_ptr<SimBanner> self = shared_from_this();
        AdValue value = n->paid_value(AdFormat::Banner);
        n->post(0, [self, value] {
            auto b = self.lock();
            if (!b || b->destroyed_) return;
            raise(b->impression);
            raise(b->paid, value);
        });
    }
    std::weak_ptr<AdNetwork> net_;
    std::optional<ResponseInfo> info_;
    bool shown_ = true;  // a banner appears with its first fill, as it does in the real SDK
    bool filled_ = false;
    bool seen_ = false;
    bool destroyed_ = false;
};

// --- the network ----------------------------------------------------------------------------

AdNetwork::AdNetwork(NetworkSettings settings)
    : settings_(std::move(settings)), rng_(settings_.seed) {}

// With the clock at 10, a delay of 0.5 makes the event due at 10.5; it fires in the first step
// that reaches this time. A negative delay counts as 0.
void AdNetwork::post(double delay, std::function<void()> event) {
    pending_.push_back({clock_ + std::max(0.0, delay), std::move(event)});
}

void AdNetwork::step(double dt, bool close_pressed) {
    clock_ += dt;
    if (overlay_) {
        auto ad = overlay_->ad.lock();
        // The ad plays before events fire, so a close posted here is delivered in this same step.
        // Playing to the end is tested ahead of the close key: with a length of 5 and steps of 1,
        // a key press in the fifth step still counts as watched. An ad its holder has dropped
        // leaves the screen without a close event.
        overlay_->played += dt;
        if (!ad)
            overlay_.reset();
        else if (overlay_->played >= play_length(overlay_->format))
            close_showing(true);
        else if (close_pressed)
            close_showing(false);
    }
    // Only what was due when the step began: an answer posted by a handler waits a frame.
    std::vector<Pending> due;
    // Events to keep move to the front, due ones to the back, both in posting order, so due events
    // fire as posted and not by due time. The margin absorbs rounding: ten steps of 0.1 add up to
    // 0.9999999999999999, yet an event due at 1 fires on the tenth.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const Pending& p) { return p.due > clock_ + 1e-9; });
    std::move(split, pending_.end(), std::back_inserter(due));
    // Removed before anything fires, because handlers may add to pending_ while the loop runs.
    pending_.erase(split, pending_.end());
    for (auto& p : due) p.fire();
}

double AdNetwork::play_length(AdFormat f) const {
    return f == AdFormat::Rewarded ? settings_.rewarded_play_seconds : settings_.play_seconds;
}

void AdNetwork::initialize(std::function<void(const InitializationStatus*)> done) {
    ++inits_;
    auto status = answer_initialize();
    // The status pointer, null when there is no status, is good only during the call; a caller
    // that needs it later must copy it.
    post(settings_.load_seconds,
         [done = std::move(done), status] { done(status ? &*status : nullptr); });
}

std::optional<InitializationStatus> AdNetwork::answer_initialize() {
    InitializationStatus s;
    s.adapters =
        std::map<std::string, AdapterState>{{"CurbsideSimulatedAdapter", AdapterState::Ready}};
    return s;
}

AdNetwork::LoadAnswer AdNetwork::answer_load(AdFormat) {
    std::uniform_real_distribution<double> u(0, 1);
    // The draw lies in [0, 1), so a fill rate of 1 always fills and 0 never does.
    if (u(rng_) < settings_.fill_rate) return {};
    return {Fill::NoFill, settings_.no_fill_text};
}

std::optional<std::string> AdNetwork::open_failure(AdFormat) { return std::nullopt; }

AdValue AdNetwork::paid_value(AdFormat f) {
    // Typical values of one impression, in micro-units: a banner earns least, a rewarded ad most.
    static constexpr std::array<double, 4> base{800, 15000, 30000, 9000};
    std::uniform_real_distribution<double> u(0.5, 1.5);
    // The factor spreads a value by half either way: a banner's 800 gives 400 to 1200. The table
    // is read through index(), so its order must follow that of the formats.
    return {static_cast<std::int64_t>(std::llround(base[index(f)] * u(rng_))), settings_.currency};
}

ResponseInfo AdNetwork::make_response(AdFormat f) {
    ResponseInfo r;
    // One counter serves all formats, so no two responses of a network share an id.
    r.response_id = "sim-" + std::to_string(++responses_);
    r.mediation_adapter_class_name = "CurbsideSimulatedAdapter";
    r.loaded_adapter =
        AdapterResponseInfo{"CurbsideSimulatedAdapter", ad_source(f), "curbside-sim"};
    return r;
}

template <class Ad, class Impl>
void AdNetwork::load_full_screen(AdFormat f, LoadCallback<Ad> done) {
    ++loads_[index(f)];
    LoadAnswer answer = answer_load(f);
    std::shared_ptr<Impl> ad;
    if (answer.fill == Fill::Ad || answer.fill == Fill::AdWithoutInfo) {
        std::optional<ResponseInfo> info;
        if (answer.fill == Fill::Ad) info = make_response(f);
        // The ad exists from the request on, but only the queued event holds it until it is
        // delivered. weak_from_this needs the network itself to be owned by a shared_ptr;
        // otherwise the ad could not reach it.
        ad = std::make_shared<Impl>(weak_from_this(), f, std::move(info));
    }
    post(settings_.load_seconds, [done = std::move(done), answer, ad] {
        // The callback gets an ad and no error, an error and no ad, or neither for Fill::Nothing.
        // The error is a local of this event, so its pointer must not be kept.
        if (ad) return done(ad, nullptr);
        if (answer.fill == Fill::Nothing) return done(nullptr, nullptr);
        AdError e{3, answer.error_text};
        done(nullptr, &e);
    });
}

void AdNetwork::load_app_open(const std::string&, ScreenOrientation, const AdRequest&,
                              LoadCallback<AppOpenAd> done) {
    load_full_screen<AppOpenAd, SimFullScreen<AppOpenAd>>(AdFormat::AppOpen, std::move(done));
}

void AdNetwork::load_interstitial(const std::string&, const AdRequest&,
                                  LoadCallback<InterstitialAd> done) {
    load_full_screen<InterstitialAd, SimFullScreen<InterstitialAd>>(AdFormat::Interstitial,
                                                                    std::move(done));
}

void AdNetwork::load_rewarded(const std::string&, const AdRequest&, LoadCallback<RewardedAd> done) {
    load_full_screen<RewardedAd, SimFullScreen<RewardedAd>>(AdFormat::Rewarded, std::move(done));
}

std::shared_ptr<BannerView> AdNetwork::create_banner(const std::string&, AdSize, AdPosition) {
    auto b = std::make_shared<SimBanner>(weak_from_this());
    // Only the latest banner is tracked: click(), banner_exists() and banner_visible() speak of
    // this one, though an older one still raises its own events.
    banner_ = b;
    return b;
}

void AdNetwork::begin_show(const std::shared_ptr<FullScreenAd>& ad, SimAdState& state, AdFormat f,
                           std::function<void(const Reward&)> on_earned) {
    std::weak_ptr<FullScreenAd> weak = ad;
    // Points into the ad itself, so the queued events may read it only after locking the weak
    // pointer, which keeps the ad alive meanwhile.
    SimAdState* st = &state;
    auto fail = [&](std::string text) {
        post(0, [weak, st, text] {
            auto a = weak.lock();
            if (!a || st->destroyed) return;
            raise(a->events.failed_to_open, AdError{1, text});
        });
    };
    if (state.used) return fail("The ad has already been shown.");
    // Set ahead of the checks below: an ad refused because another is showing is spent, and its
    // holder has to load a new one.
    state.used = true;
    if (overlay_ && overlay_->ad.lock()) return fail("Another full-screen ad is already showing.");
    if (auto text = open_failure(f)) return fail(*text);
    ++opens_[index(f)];
    // Playing time starts at 0 here. The opened event is queued before any close can be, so it
    // arrives first even if the play length is 0.
    overlay_ = Overlay{weak, st, f, 0, std::move(on_earned)};
    AdValue value = paid_value(f);
    post(0, [weak, st, value] {
        auto a = weak.lock();
        if (!a || st->destroyed) return;
        raise(a->events.opened);
        raise(a->events.impression);
        raise(a->events.paid, value);
    });
}

void AdNetwork::close_showing(bool watched_to_end) {
    if (!overlay_) return;
    Overlay o = std::move(*overlay_);
    // The screen is free before the events go out, so a closed handler can show another ad at
    // once.
    overlay_.reset();
    auto ad = o.ad.lock();
    if (!ad) return;
    Reward r = reward();
    bool earned = watched_to_end && o.format == AdFormat::Rewarded;
    SimAdState* st = o.state;
    post(0, [weak = o.ad, st, earned, r, on_earned = std::move(o.on_earned)] {
        auto a = weak.lock();
        if (!a || st->destroyed) return;
        // The reward comes before the close, so a closed handler can already rely on what the
        // reward handler recorded. Only a rewarded ad played to its end earns.
        if (earned) raise(on_earned, r);
        // The reward handler may have destroyed the ad (a reload behind it): it still closes.
        raise(a->events.closed);
    });
}

void AdNetwork::forget_overlay(const SimAdState* state) {
    if (overlay_ && overlay_->state == state) overlay_.reset();
}

void AdNetwork::click(AdFormat f) {
    if (f == AdFormat::Banner) {
        if (auto b = std::dynamic_pointer_cast<SimBanner>(banner_.lock())) b->click();
        return;
    }
    // A click counts only for the format on screen; the others are ignored.
    if (!overlay_ || overlay_->format != f) return;
    SimAdState* st = overlay_->state;
    post(0, [weak = overlay_->ad, st] {
        auto a = weak.lock();
        if (!a || st->destroyed) return;
        raise(a->events.clicked);
    });
}

std::optional<AdFormat> AdNetwork::showing() const {
    // The lock comes first: once the ad is gone, its state pointer must not be read, and the
    // overlay itself lingers until the next step.
    if (overlay_ && overlay_->ad.lock() && !overlay_->state->destroyed) return overlay_->format;
    return std::nullopt;
}

bool AdNetwork::banner_exists() const {
    auto b = std::dynamic_pointer_cast<SimBanner>(banner_.lock());
    return b && !b->destroyed();
}

bool AdNetwork::banner_visible() const {
    auto b = banner_.lock();
    return b && b->visible();
}

void AdNetwork::subscribe_app_state(std::function<void(AppState)> listener) {
    app_listeners_.push_back(std::move(listener));
}

void AdNetwork::set_app_state(AppState state) {
    post(0, [this, state] {
        // Iterates over a copy, since a listener may subscribe another one while it runs.
        auto listeners = app_listeners_;
        for (auto& l : listeners) l(state);
    });
}

void AdNetwork::open_ad_inspector(std::function<void(const AdError*)> closed) {
    // The outcome is settled at the call but reported in a later step; a null error means the
    // inspector closed normally.
    auto failure = inspector_failure();
    post(0, [closed = std::move(closed), failure] {
        if (!closed) return;
        if (!failure) return closed(nullptr);
        AdError e{1, *failure};
        closed(&e);
    });
}

}  // namespace sdk
