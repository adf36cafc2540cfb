#include "frontend/Audio.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "mission/ParkingManager.hpp"
#include "mission/SniperScope.hpp"
#include "sdk/PlaneController.hpp"
#include "sdk/VehicleController.hpp"

namespace frontend {

namespace {

constexpr float kTau = 6.2831853f;

void tone(std::vector<float>& out, float freq, float seconds, float amp, float start = 0) {
    size_t from = static_cast<size_t>(start * Audio::kRate);
    size_t n = static_cast<size_t>(seconds * Audio::kRate);
    if (out.size() < from + n) out.resize(from + n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float env = std::min(1.f, std::min(t * 200, (seconds - t) * 40));
        out[from + i] += amp * env * std::sin(kTau * freq * t);
    }
}

// A clip of n samples holding whole cycles of every partial: f = k * kRate / n.
std::vector<float> partials(size_t n, std::initializer_list<std::pair<float, float>> fa,
                            float am = 0, float amAmp = 0) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float v = 0;
        for (auto [f, a] : fa) v += a * std::sin(kTau * f * t);
        s[i] = v * (1 + amAmp * std::sin(kTau * am * t));
    }
    return s;
}

// Seeded white noise, -1..1.
struct Noise {
    unsigned seed;
    float next() {
        seed = seed * 1103515245 + 12345;
        return static_cast<float>((seed >> 16) & 0x7fff) / 16384.f - 1;
    }
};

// A percussive burst: filtered noise and a falling thump, both dying away.
void burst(std::vector<float>& s, float seconds, float start, float noiseAmp, float decay,
           float thumpFrom, float thumpTo, float thumpAmp, float cutoff, unsigned seed) {
    size_t from = static_cast<size_t>(start * Audio::kRate);
    size_t n = static_cast<size_t>(seconds * Audio::kRate);
    if (s.size() < from + n) s.resize(from + n);
    Noise noise{seed};
    float y = 0, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float attack = std::min(1.f, t * 500);
        float tail = std::min(1.f, (seconds - t) * 50);
        y += cutoff * (noise.next() - y);
        float f = thumpTo + (thumpFrom - thumpTo) * std::exp(-t * 12);
        phase += kTau * f / Audio::kRate;
        float env = attack * tail * std::exp(-t * decay);
        s[from + i] += env * (noiseAmp * y + thumpAmp * std::sin(phase));
    }
}

}  // namespace

std::vector<float> synthesize(const std::string& c) {
    std::vector<float> s;
    constexpr size_t kTenth = Audio::kRate / 10;  // 0.1 s: partials on a 10 Hz grid loop
    if (c == "engine") {
        // A low hum that loops without a click: whole cycles of 55 and 110 Hz.
        size_t n = Audio::kRate / 5;
        s.resize(n);
        for (size_t i = 0; i < n; ++i) {
            float t = static_cast<float>(i) / Audio::kRate;
            s[i] = 0.25f * std::sin(kTau * 55 * t) + 0.12f * std::sin(kTau * 110 * t);
        }
    } else if (c == "engine_note") {
        // The car's engine at idle: a 40 Hz firing note rich in harmonics, throbbing at 20 Hz.
        s = partials(kTenth,
                     {{40, 0.30f},
                      {80, 0.22f},
                      {120, 0.14f},
                      {160, 0.10f},
                      {240, 0.06f},
                      {320, 0.04f},
                      {480, 0.02f}},
                     20, 0.25f);
    } else if (c == "propeller") {
        // A piston engine and its blades: 30 Hz and a buzz of harmonics, beating at 10 Hz.
        s = partials(kTenth,
                     {{30, 0.25f},
                      {60, 0.18f},
                      {90, 0.14f},
                      {120, 0.10f},
                      {150, 0.08f},
                      {180, 0.06f},
                      {270, 0.04f},
                      {360, 0.03f}},
                     10, 0.35f);
    } else if (c == "tyre_squeal") {
        // Rubber on asphalt: a high wavering whine.
        s = partials(kTenth, {{1100, 0.22f}, {1650, 0.12f}, {2200, 0.06f}, {1130, 0.08f}}, 30,
                     0.3f);
    } else if (c == "wind") {
        // Rushing air: low-passed noise whose ends are blended so the loop has no seam.
        constexpr size_t n = Audio::kRate, blend = Audio::kRate / 10;
        std::vector<float> y(n + blend);
        Noise noise{777};
        float a = 0, b = 0;
        for (auto& v : y) {
            a += 0.08f * (noise.next() - a);
            b += 0.08f * (a - b);
            v = b * 2.5f;
        }
        s.resize(n);
        for (size_t i = 0; i < n; ++i) {
            float w = i < blend ? static_cast<float>(i) / blend : 1.f;
            s[i] = i < blend ? y[i] * w + y[n + i] * (1 - w) : y[i];
        }
    } else if (c == "reverse_beep") {
        // A reversing warning: a beep of 0.4 s each second.
        tone(s, 1000, 0.4f, 0.25f);
        s.resize(Audio::kRate);
    } else if (c == "crash" || c == "hit") {
        // A collision: a dull thud under a crunch of noise.
        burst(s, 0.5f, 0, 0.9f, 9, 110, 45, 0.6f, 0.35f, 4242);
    } else if (c == "rifle_shot") {
        // A crack and its rolling echo.
        burst(s, 0.12f, 0, 1.2f, 30, 180, 60, 0.4f, 0.9f, 99);
        burst(s, 0.9f, 0.02f, 0.35f, 5, 90, 40, 0.15f, 0.12f, 100);
    } else if (c == "rifle_bolt") {
        // Working the bolt: two metal clacks.
        burst(s, 0.05f, 0.0f, 0.5f, 60, 2600, 2400, 0.2f, 0.9f, 7);
        burst(s, 0.06f, 0.22f, 0.6f, 50, 2200, 1800, 0.25f, 0.9f, 8);
    } else if (c == "bullet_hit") {
        // The round striking: a short smack.
        burst(s, 0.2f, 0, 0.8f, 25, 300, 120, 0.5f, 0.5f, 31);
    } else if (c == "crosswalk") {
        // A crossing's green: quick high pips.
        for (int k = 0; k < 3; ++k) tone(s, 2000, 0.05f, 0.2f, 0.15f * k);
    } else if (c == "alarm") {
        for (int k = 0; k < 4; ++k) tone(s, k % 2 ? 660 : 880, 0.25f, 0.35f, 0.25f * k);
    } else if (c == "horn" || c.rfind("horn", 0) == 0) {
        tone(s, 400, 0.5f, 0.3f);
        tone(s, 500, 0.5f, 0.2f);
    } else if (c == "click") {
        tone(s, 1200, 0.04f, 0.3f);
    } else if (c == "buy" || c == "reward" || c == "success") {
        tone(s, 660, 0.1f, 0.3f);
        tone(s, 880, 0.1f, 0.3f, 0.1f);
        tone(s, 1320, 0.2f, 0.3f, 0.2f);
    } else if (c == "win") {
        float notes[] = {523, 659, 784, 1046};
        for (int i = 0; i < 4; ++i) tone(s, notes[i], 0.18f, 0.3f, 0.15f * i);
    } else if (c == "error" || c == "lost") {
        tone(s, 300, 0.2f, 0.3f);
        tone(s, 200, 0.35f, 0.3f, 0.2f);
    } else if (c == "city_ambience") {
        // Soft noise, filtered: a street's murmur.
        size_t n = Audio::kRate * 2;
        s.resize(n);
        unsigned seed = 12345;
        float y = 0;
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245 + 12345;
            float x = static_cast<float>((seed >> 16) & 0x7fff) / 16384.f - 1;
            y += 0.02f * (x - y);
            s[i] = y * 0.8f;
        }
    } else if (c == "loading_music") {
        float notes[] = {392, 440, 494, 440};
        for (int i = 0; i < 8; ++i) tone(s, notes[i % 4], 0.25f, 0.15f, 0.25f * i);
    } else {
        tone(s, 880, 0.08f, 0.25f);
    }
    return s;
}

CarNote car_note(float speed, float topSpeed, float throttle, float slip, bool braking) {
    CarNote n;
    const float v = std::clamp(std::fabs(speed) / std::max(topSpeed, 1.f), 0.f, 1.f);
    throttle = std::clamp(throttle, 0.f, 1.f);
    // Five gears, each up to a share of the top speed; backing up stays in the first. The revs
    // follow the speed within a gear and drop at each change up.
    constexpr float kTopOf[] = {0.14f, 0.3f, 0.5f, 0.74f, 1.01f};
    int g = 0;
    while (speed > 0 && g < 4 && v >= kTopOf[g]) ++g;
    const float revs = std::min(1.f, v / kTopOf[g]);
    n.gear = g + 1;
    n.engineRate = (1 + 2.6f * revs) * (1 + 0.06f * throttle);
    n.engineGain = 0.22f + 0.18f * throttle + 0.1f * revs;
    // Tyres squeal once they slide sideways past the grip, or lock under a hard brake, and
    // only while the car moves.
    const float moving = std::clamp(std::fabs(speed) / 15.f, 0.f, 1.f);
    float squeal = std::clamp((std::fabs(slip) - 0.12f) / 0.4f, 0.f, 1.f);
    if (braking) squeal = std::max(squeal, 0.6f * std::clamp(std::fabs(speed) / 40.f, 0.f, 1.f));
    n.tyreGain = 0.35f * squeal * moving;
    return n;
}

bool Audio::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, got{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &Audio::callback;
    want.userdata = this;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!dev_) return false;
    SDL_PauseAudioDevice(dev_, 0);
    return true;
}

void Audio::close() {
    if (dev_) SDL_CloseAudioDevice(dev_);
    dev_ = 0;
}

void Audio::callback(void* self, Uint8* stream, int len) {
    static_cast<Audio*>(self)->mix(reinterpret_cast<float*>(stream),
                                   len / static_cast<int>(sizeof(float)));
}

namespace {
// Gains move by at most this much a sample: a full swing takes 30 ms, too slow to click.
constexpr float kGainStep = 1.f / (0.03f * Audio::kRate);
// Share of the way a pitch moves to its new value each sample (about 15 ms).
constexpr float kRateGlide = 0.003f;

float glide(float now, float target, float step) {
    return now < target ? std::min(target, now + step) : std::max(target, now - step);
}
}  // namespace

void Audio::mix(float* out, int n) {
    std::fill(out, out + n, 0.f);
    std::lock_guard lock(mutex_);
    for (auto& v : voices_) {
        if (!v.samples || v.samples->empty()) continue;
        const auto& s = *v.samples;
        const double size = static_cast<double>(s.size());
        // The world falls silent while the game is paused; the menus' clicks still sound.
        const float target = paused_ && v.world ? 0.f : v.target;
        for (int i = 0; i < n; ++i) {
            if (v.at >= size) {
                if (!v.loop) break;
                v.at -= size;
            }
            v.gain = glide(v.gain, target, kGainStep);
            v.rate += (v.rateTarget - v.rate) * kRateGlide;
            const size_t k = static_cast<size_t>(v.at);
            const float frac = static_cast<float>(v.at - static_cast<double>(k));
            const float a = s[k];
            const float b = k + 1 < s.size() ? s[k + 1] : v.loop ? s[0] : 0.f;
            out[i] += (a + (b - a) * frac) * v.gain;
            v.at += v.rate;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.samples || v.samples->empty() ||
               (!v.loop && v.at >= static_cast<double>(v.samples->size())) ||
               (v.dying && v.gain <= 0);
    });
    const float master = background_ ? 0.f : master_;
    for (int i = 0; i < n; ++i) {
        masterNow_ = glide(masterNow_, master, kGainStep);
        out[i] = std::clamp(out[i] * masterNow_, -1.f, 1.f);
    }
}

const std::vector<float>& Audio::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) it = clips_.emplace(name, synthesize(name)).first;
    return it->second;
}

void Audio::set_channel(Channel c, const std::string& name, float rate, float gain) {
    std::lock_guard lock(mutex_);
    set_channel_locked(c, name, rate, gain);
}

void Audio::set_channel_locked(Channel c, const std::string& name, float rate, float gain) {
    const int id = static_cast<int>(c);
    const auto* samples = &clip(name);
    gain = std::max(gain, 0.f);
    rate = std::clamp(rate, 0.05f, 8.f);
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [id](const Voice& v) { return v.channel == id; });
    if (it != voices_.end() && it->samples != samples) {
        // Another clip on the channel: the old one fades out as the new one fades in.
        it->channel = -1;
        it->target = 0;
        it->dying = true;
        it = voices_.end();
    }
    if (it == voices_.end()) {
        if (gain <= 0) return;
        Voice v{samples};
        v.loop = true;
        v.gain = 0;
        v.target = gain;
        v.rate = v.rateTarget = rate;
        v.channel = id;
        voices_.push_back(v);
        return;
    }
    it->target = gain;
    it->rateTarget = rate;
    it->dying = gain <= 0;
}

void Audio::play_once(const std::string& name, float gain) {
    std::lock_guard lock(mutex_);
    push_once(name, gain);
}

void Audio::push_once(const std::string& name, float gain) {
    Voice v{&clip(name)};
    v.gain = v.target = std::clamp(gain, 0.f, 1.f);
    voices_.push_back(v);
}

void Audio::set_background(bool on) {
    std::lock_guard lock(mutex_);
    background_ = on;
}

void Audio::drive(engine::Runtime& rt) {
    const auto& time = rt.time();
    clock_ += time.unscaled_delta;
    auto heard = [&](float gain) {
        if (lastHit_ >= 0 && clock_ - lastHit_ < 0.25) return;  // one knock, one thud
        lastHit_ = clock_;
        ++hits_;
        push_once("crash", gain);
    };

    // The parking levels count each knock of the player's car against an obstacle.
    int collisions = 0;
    for (auto* m : rt.find_components<ParkingManager>()) collisions += m->CollisionCount;
    if (collisions_ >= 0 && collisions > collisions_) heard(0.8f);
    collisions_ = collisions;

    // The player's car: the one taking the player's input, the "Player" before others.
    VehicleController* car = nullptr;
    for (auto* v : rt.find_components<VehicleController>()) {
        if (!v->canControl || v->autoDrive || !v->is_active_and_enabled()) continue;
        if (!car || v->object().tag == "Player") car = v;
        if (v->object().tag == "Player") break;
    }
    float wind = 0, windRate = 1;
    if (car) {
        const float speed = car->forward_speed();
        const bool reversing = speed < -0.5f;
        const float throttle = reversing ? car->brakeInput : car->throttleInput;
        const float slip = std::max(std::fabs(car->wheel_slip(2)), std::fabs(car->wheel_slip(3)));
        const bool braking =
            std::fabs(speed) > 8 && (car->handbrakeInput || (speed > 0 && car->brakeInput > 0.8f));
        CarNote note = car_note(speed, car->topSpeed, throttle, slip, braking);
        set_channel_locked(Channel::Engine, "engine_note", note.engineRate, note.engineGain);
        set_channel_locked(Channel::Tyres, "tyre_squeal", 1, note.tyreGain);
        set_channel_locked(Channel::Reverse, "reverse_beep", 1, reversing ? 0.5f : 0.f);
        wind = 0.25f * std::clamp((std::fabs(speed) - 40) / 120, 0.f, 1.f);
        windRate = 0.8f + 0.4f * std::clamp(std::fabs(speed) / 160, 0.f, 1.f);
        // A collision anywhere stops the car harder than any brake can (about 3 g and up).
        const float drop = std::fabs(lastSpeed_) - std::fabs(speed);
        if (car == lastCar_ && time.delta > 0 && drop > 4 && drop / time.delta > 100)
            heard(std::clamp(drop / 50, 0.3f, 0.8f));
        lastSpeed_ = speed;
    } else {
        for (auto c : {Channel::Engine, Channel::Tyres, Channel::Reverse})
            set_channel_locked(c,
                               c == Channel::Engine  ? "engine_note"
                               : c == Channel::Tyres ? "tyre_squeal"
                                                     : "reverse_beep",
                               1, 0);
    }
    lastCar_ = car;

    // The plane: its propeller follows the throttle, the wind its airspeed.
    PlaneController* plane = nullptr;
    for (auto* p : rt.find_components<PlaneController>())
        if (p->canControl && p->is_active_and_enabled()) plane = p;
    if (plane && !plane->crashed) {
        const auto& st = plane->state();
        const float air = std::clamp(st.speed / std::max(plane->maxSpeed, 1.f), 0.f, 1.f);
        set_channel_locked(Channel::Propeller, "propeller", 1 + 1.6f * st.throttle + 0.3f * air,
                           0.18f + 0.25f * st.throttle);
        wind = std::max(wind, 0.35f * air);
        windRate = 0.7f + 0.6f * air;
    } else {
        set_channel_locked(Channel::Propeller, "propeller", 1, 0);
    }
    set_channel_locked(Channel::Wind, "wind", windRate, wind);

    // The sniper's rifle (its shot is the level's own sound): the bolt as a reload starts,
    // and the round striking as it comes down.
    int flying = 0;
    bool reloading = false;
    for (auto* scope : rt.find_components<SniperScope>()) {
        flying += scope->flying;
        reloading = reloading || scope->reloading > 0;
    }
    if (reloading && !reloading_) push_once("rifle_bolt", 0.7f);
    if (flying < flying_) push_once("bullet_hit", 0.6f);
    reloading_ = reloading;
    flying_ = flying;
}

void Audio::update(engine::Runtime& rt) {
    std::lock_guard lock(mutex_);
    // The listener volume (0 mutes) times the volume the player set in the settings, kept
    // in "ses"; a save without one plays at full volume.
    const float chosen = rt.store().has("ses") ? rt.store().get_float("ses") : 1.f;
    master_ = std::clamp(rt.app().listener_volume, 0.f, 1.f) * std::clamp(chosen, 0.f, 1.f);
    if (first_) masterNow_ = master_;
    first_ = false;
    paused_ = rt.time().time_scale <= 0;
    std::map<const void*, Seen> now;
    for (auto* src : rt.find_components<engine::AudioSource>(true)) {
        const void* key = src;
        auto it = seen_.find(key);
        Seen seen = it != seen_.end() && !it->second.alive.expired() ? it->second : Seen{};
        seen.alive = std::static_pointer_cast<void>(src->shared_from_this());
        const auto& played = src->played();
        const bool active = src->is_active_and_enabled();
        const float volume = std::clamp(src->volume, 0.f, 1.f);
        const float pitch = std::clamp(src->pitch, 0.05f, 8.f);
        for (size_t i = seen.played; i < played.size(); ++i)
            if (active) {
                Voice v{&clip(played[i])};
                v.loop = src->loop && src->is_playing();
                v.gain = v.target = volume;
                v.rate = v.rateTarget = pitch;
                v.source = key;
                v.world = v.loop;  // a loop belongs to the world; a one-shot may be a menu's
                voices_.push_back(v);
            }
        seen.played = played.size();
        const bool silent = !src->is_playing() || !active;
        for (auto& v : voices_) {
            if (v.source != key || !v.loop || v.dying) continue;
            // A looping source that stopped, or went inactive, fades out; one playing follows
            // its volume and pitch.
            v.target = silent ? 0.f : volume;
            v.dying = silent;
            v.rateTarget = pitch;
        }
        now[key] = seen;
    }
    // Sources gone with their scene take their loops along.
    for (auto& v : voices_)
        if (v.loop && v.source && !now.count(v.source)) {
            v.target = 0;
            v.dying = true;
            v.source = nullptr;
        }
    seen_ = std::move(now);
    drive(rt);
}

}  // namespace frontend
