#include "frontend/Audio.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Controls.hpp"
#include "garage/T_Horn.hpp"
#include "mission/ParkingManager.hpp"
#include "mission/SniperScope.hpp"
#include "sdk/AdNetwork.hpp"
#include "sdk/PlaneController.hpp"
#include "sdk/Population.hpp"
#include "sdk/TrafficVehicles.hpp"
#include "sdk/VehicleController.hpp"
#include "traffic/NPCStats.hpp"
#include "traffic/SemaphoreMovementSide.hpp"
#include "traffic/SemaphoreSystem.hpp"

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

// A car horn's note: two reedy tones a major third apart.
void horn_note(std::vector<float>& s, float start, float seconds, float amp) {
    size_t from = static_cast<size_t>(start * Audio::kRate);
    size_t n = static_cast<size_t>(seconds * Audio::kRate);
    if (s.size() < from + n) s.resize(from + n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float env = std::min(1.f, std::min(t * 100, (seconds - t) * 40));
        float v = 0;
        for (float f : {415.f, 523.f})
            for (int k = 1; k <= 5; ++k) v += std::sin(kTau * f * k * t) / static_cast<float>(k);
        s[from + i] += amp * env * v;
    }
}

// A struck bit of metal: a ringing tone with bell-like overtones.
void ping(std::vector<float>& s, float freq, float start, float seconds, float amp) {
    size_t from = static_cast<size_t>(start * Audio::kRate);
    size_t n = static_cast<size_t>(seconds * Audio::kRate);
    if (s.size() < from + n) s.resize(from + n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float env = std::min(1.f, std::min(t * 400, (seconds - t) * 30)) * std::exp(-t * 7);
        float v = std::sin(kTau * freq * t) + 0.35f * std::sin(kTau * freq * 2.76f * t) +
                  0.12f * std::sin(kTau * freq * 5.4f * t);
        s[from + i] += amp * env * v;
    }
}

// A resonance of the voice: a band-pass filter (peak gain 1) at f with quality q.
struct Formant {
    float b0, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Formant(float f, float q) {
        float w = kTau * f / Audio::kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float step(float x) {
        float y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A short cry ("ow!"): a voice rising and falling in pitch through the resonances of an open
// vowel, with a breath of noise.
void cry(std::vector<float>& s, float start, float seconds, float amp) {
    size_t from = static_cast<size_t>(start * Audio::kRate);
    size_t n = static_cast<size_t>(seconds * Audio::kRate);
    if (s.size() < from + n) s.resize(from + n);
    Formant low(750, 6), high(1200, 7), third(2600, 8);
    Noise breath{5150};
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / Audio::kRate;
        float pitch = t < 0.08f ? 430 + 1500 * t : 550 - 420 * (t - 0.08f);
        pitch *= 1 + 0.025f * std::sin(kTau * 6 * t);
        phase += pitch / Audio::kRate;
        phase -= std::floor(phase);
        float source = 2 * phase - 1 + 0.15f * breath.next();  // a buzz of every harmonic
        float v = 1.6f * low.step(source) + 1.1f * high.step(source) + 0.4f * third.step(source);
        float env = std::min(1.f, std::min(t * 60, (seconds - t) * 12));
        s[from + i] += amp * env * v;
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
    } else if (c == "crosswalk_walk" || c == "crosswalk_hurry") {
        // A crossing's signal while its pedestrian light is green: a pip each half second,
        // and five a second while the green blinks. Silent at both ends, so they loop.
        tone(s, 2400, 0.04f, 0.3f);
        s.resize(c == "crosswalk_walk" ? Audio::kRate / 2 : Audio::kRate / 5);
    } else if (c == "traffic_horn") {
        horn_note(s, 0, 0.45f, 0.09f);
    } else if (c == "traffic_horn2") {
        // Two short toots.
        horn_note(s, 0, 0.14f, 0.09f);
        horn_note(s, 0.22f, 0.2f, 0.09f);
    } else if (c == "pedestrian_hit") {
        // A body struck: a dull thud, and a cry.
        burst(s, 0.35f, 0, 0.5f, 14, 95, 40, 0.7f, 0.2f, 611);
        cry(s, 0.05f, 0.55f, 0.35f);
    } else if (c == "coins") {
        // Coins in the purse: two bright rings.
        ping(s, 1319, 0, 0.45f, 0.22f);
        ping(s, 1976, 0.09f, 0.5f, 0.22f);
    } else if (c == "ad_end") {
        // Back from a partner video: a soft rising chime.
        ping(s, 784, 0, 0.35f, 0.18f);
        ping(s, 1175, 0.12f, 0.45f, 0.18f);
    } else if (c == "alarm") {
        for (int k = 0; k < 4; ++k) tone(s, k % 2 ? 660 : 880, 0.25f, 0.35f, 0.25f * k);
    } else if (c.rfind("car_horn", 0) == 0) {
        // The player's horns, as the garage sells them, sounding as long as they are held.
        switch (c.back()) {
            case '1':  // a small car's bright beep
                s = partials(kTenth, {{680, 0.22f}, {1360, 0.07f}, {2040, 0.03f}, {700, 0.06f}});
                break;
            case '2':  // a truck's air horn: a deep chord with a rumble
                s = partials(kTenth,
                             {{180, 0.14f},
                              {360, 0.09f},
                              {540, 0.05f},
                              {230, 0.12f},
                              {460, 0.07f},
                              {690, 0.04f},
                              {280, 0.10f},
                              {560, 0.05f}},
                             10, 0.12f);
                break;
            case '3':  // a chord of three notes
                s = partials(
                    kTenth,
                    {{520, 0.12f}, {660, 0.11f}, {780, 0.10f}, {1040, 0.04f}, {1320, 0.03f}});
                break;
            default:  // the car's own: two notes a third apart, with their overtones
                s = partials(kTenth, {{420, 0.16f},
                                      {840, 0.08f},
                                      {1260, 0.04f},
                                      {520, 0.14f},
                                      {1040, 0.07f},
                                      {1560, 0.035f}});
                break;
        }
    } else if (c == "horn" || c.rfind("horn", 0) == 0) {
        tone(s, 400, 0.5f, 0.3f);
        tone(s, 500, 0.5f, 0.2f);
    } else if (c == "click") {
        // A button's tick: a short knock and a high, quickly damped tone.
        tone(s, 1200, 0.04f, 0.3f);
        burst(s, 0.02f, 0, 0.25f, 120, 900, 700, 0.1f, 0.6f, 17);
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
    float revs = std::min(1.f, v / kTopOf[g]);
    // In the first gear held throttle revs the engine up against the clutch: at a standstill,
    // pressed against a wall, or pulling away.
    if (g == 0) revs = std::max(revs, 0.6f * throttle);
    n.gear = g + 1;
    n.engineRate = (1 + 2.6f * revs) * (1 + 0.06f * throttle);
    n.engineGain = 0.22f + 0.18f * throttle + 0.1f * revs;
    // Tyres squeal once they slide sideways past the grip, or lock under a hard brake, and
    // only while the car moves.
    const float moving = std::clamp(std::fabs(speed) / 15.f, 0.f, 1.f);
    float squeal = std::clamp((std::fabs(slip) - 0.12f) / 0.4f, 0.f, 1.f);
    if (braking) squeal = std::max(squeal, 0.6f * std::clamp(std::fabs(speed) / 40.f, 0.f, 1.f));
    n.tyreGain = 0.35f * squeal * moving;
    // The wind: a breath from walking pace, rising with the speed.
    const float kmh = std::fabs(speed);
    n.windGain = kmh < 40 ? 0.05f * std::clamp((kmh - 8) / 32, 0.f, 1.f)
                          : 0.05f + 0.2f * std::clamp((kmh - 40) / 120, 0.f, 1.f);
    n.windRate = 0.8f + 0.4f * std::clamp(kmh / 160, 0.f, 1.f);
    return n;
}

float heard_at(float d, float reach) {
    if (!(d >= 0)) return 0;
    const float near = 5;
    if (d <= near) return 1;
    if (d >= reach) return 0;
    // Falls as the distance grows, and smoothly to nothing at the edge of hearing.
    const float edge = 1 - (d - near) / (reach - near);
    return near / d * edge * edge * (3 - 2 * edge);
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
    // Away in the background, or behind a full-screen ad, the game is not heard.
    const float master = background_ || adInFront_ ? 0.f : master_;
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

Audio::ChannelState Audio::channel(Channel c) {
    std::lock_guard lock(mutex_);
    for (const auto& v : voices_) {
        if (v.channel != static_cast<int>(c) || v.dying) continue;
        for (const auto& [name, samples] : clips_)
            if (&samples == v.samples) return {name, v.target, v.rateTarget};
    }
    return {};
}

void Audio::play_once(const std::string& name, float gain, float rate, bool world) {
    std::lock_guard lock(mutex_);
    push_once(name, gain, rate, world);
}

void Audio::click() {
    std::lock_guard lock(mutex_);
    push_once("click", 0.6f, 1, false);
}

void Audio::push_once(const std::string& name, float gain, float rate, bool world) {
    Voice v{&clip(name)};
    v.gain = v.target = std::clamp(gain, 0.f, 1.f);
    v.rate = v.rateTarget = std::clamp(rate, 0.05f, 8.f);
    v.world = world;
    voices_.push_back(v);
    if (heard_.size() >= 512) heard_.erase(heard_.begin(), heard_.begin() + 256);
    heard_.push_back(name);
}

float Audio::next_random() {
    seed_ = seed_ * 1103515245 + 12345;
    return static_cast<float>((seed_ >> 8) & 0xffff) / 65536.f;
}

namespace {
// The horn a car has fitted: the variant of its horns that is shown (the first when none).
std::string horn_clip(const engine::SceneObject& car) {
    size_t shown = 0;
    if (const auto* horns = car.get_in_children<T_Horn>(true))
        for (size_t i = 0; i < horns->variants.size(); ++i)
            if (const auto* v = horns->variants[i].get(); v && v->active_self()) {
                shown = i;
                break;
            }
    return "car_horn" + std::to_string(shown % 4);
}
}  // namespace

struct Audio::Look {
    std::vector<engine::AudioSource*> sources;  // active or not
    std::vector<ParkingManager*> managers;
    std::vector<VehicleController*> cars;
    std::vector<PlaneController*> planes;
    std::vector<SniperScope*> scopes;
    std::vector<SemaphoreMovementSide*> sides;
    std::vector<NPCStats*> people;
    // The panels that tell a level's outcome, and whether each is shown.
    std::vector<std::pair<const engine::SceneObject*, bool>> panels;
};

namespace {
// The levels show their outcome on panels of these names: won, or lost.
bool success_panel(const std::string& name) { return name == "Finish" || name == "Result"; }
bool failure_panel(const std::string& name) { return name == "Failed"; }
}  // namespace

void Audio::gather(const engine::SceneObject& o, bool active, Look& look) {
    active = active && o.active_self();
    for (const auto& c : o.components()) {
        engine::Component* p = c.get();
        if (auto* a = dynamic_cast<engine::AudioSource*>(p)) {
            look.sources.push_back(a);
            continue;
        }
        if (!active) continue;
        if (auto* x = dynamic_cast<VehicleController*>(p))
            look.cars.push_back(x);
        else if (auto* x = dynamic_cast<NPCStats*>(p))
            look.people.push_back(x);
        else if (auto* x = dynamic_cast<SemaphoreMovementSide*>(p))
            look.sides.push_back(x);
        else if (auto* x = dynamic_cast<ParkingManager*>(p))
            look.managers.push_back(x);
        else if (auto* x = dynamic_cast<PlaneController*>(p))
            look.planes.push_back(x);
        else if (auto* x = dynamic_cast<SniperScope*>(p))
            look.scopes.push_back(x);
    }
    if (success_panel(o.name) || failure_panel(o.name)) look.panels.emplace_back(&o, active);
    for (const auto& child : o.children()) gather(*child, active, look);
}

const Audio::Look& Audio::look_at(const engine::Runtime& rt) {
    const auto& roots = rt.roots();
    const void* first = roots.empty() ? nullptr : roots.front().get();
    if (!look_ || lookRuntime_ != &rt || lookGeneration_ != rt.hierarchy_generation() ||
        lookFirstRoot_ != first || lookRoots_ != roots.size()) {
        auto look = std::make_shared<Look>();
        for (const auto& root : roots) gather(*root, true, *look);
        look_ = std::move(look);
        lookRuntime_ = &rt;
        lookGeneration_ = rt.hierarchy_generation();
        lookFirstRoot_ = first;
        lookRoots_ = roots.size();
        ++walks_;
    }
    return *look_;
}

void Audio::set_background(bool on) {
    std::lock_guard lock(mutex_);
    background_ = on;
}

void Audio::drive(engine::Runtime& rt, const Look& look) {
    const auto& time = rt.time();
    clock_ += time.unscaled_delta;
    worldClock_ += time.delta;
    auto heard = [&](float gain) {
        if (lastHit_ >= 0 && clock_ - lastHit_ < 0.25) return;  // one knock, one thud
        lastHit_ = clock_;
        ++hits_;
        push_once("crash", gain);
    };

    // The parking levels count each knock of the player's car against an obstacle.
    int collisions = 0;
    for (auto* m : look.managers) collisions += m->CollisionCount;
    if (collisions_ >= 0 && collisions > collisions_) heard(0.8f);
    collisions_ = collisions;

    // The player's car: the one taking the player's input, the "Player" before others.
    VehicleController* car = nullptr;
    for (auto* v : look.cars) {
        if (!v->canControl || v->autoDrive || !v->is_active_and_enabled()) continue;
        if (!car || v->object().tag() == "Player") car = v;
        if (v->object().tag() == "Player") break;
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
        // The revs climb and fall at the pace of an engine, not at once; a change up still
        // drops them quickly.
        if (car != lastCar_) revRate_ = note.engineRate;
        const float dt = time.delta;
        revRate_ = note.engineRate > revRate_ ? std::min(note.engineRate, revRate_ + 4 * dt)
                                              : std::max(note.engineRate, revRate_ - 12 * dt);
        set_channel_locked(Channel::Engine, "engine_note", revRate_, note.engineGain);
        set_channel_locked(Channel::Tyres, "tyre_squeal", 1, note.tyreGain);
        set_channel_locked(Channel::Reverse, "reverse_beep", 1, reversing ? 0.5f : 0.f);
        // The player's horn while its key (or the on-screen Horn button) is held, in the
        // sound of the horn fitted to the car.
        const bool honking = rt.input().held(kHornKey);
        if (honking) hornClip_ = horn_clip(car->object());
        set_channel_locked(Channel::Horn, hornClip_, 1, honking ? 0.5f : 0.f);
        wind = note.windGain;
        windRate = note.windRate;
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
        set_channel_locked(Channel::Horn, hornClip_, 1, 0);
    }
    lastCar_ = car;
    street(rt, look, car ? &car->object() : nullptr, car ? car->forward_speed() / 3.6f : 0);

    // The plane: its propeller follows the throttle, the wind its airspeed.
    PlaneController* plane = nullptr;
    for (auto* p : look.planes)
        if (p->canControl && p->is_active_and_enabled()) plane = p;
    // A plane coming down is heard as it hits (the level may take the controls away then).
    int crashed = 0;
    for (auto* p : look.planes) crashed += p->crashed;
    if (crashed > planesCrashed_) push_once("crash", 0.9f, 0.8f);
    planesCrashed_ = crashed;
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
    for (auto* scope : look.scopes) {
        flying += scope->flying;
        reloading = reloading || scope->reloading > 0;
    }
    if (reloading && !reloading_) push_once("rifle_bolt", 0.7f);
    if (flying < flying_) push_once("bullet_hit", 0.6f);
    reloading_ = reloading;
    flying_ = flying;
}

namespace {

// The ground-plane distance between two points.
float ground_distance(engine::Vec3 a, engine::Vec3 b) {
    a.y = b.y = 0;
    return engine::distance(a, b);
}

// Whether the light ahead of a traffic car keeps it standing: the first stop line on its
// lane within 25 m, where its movement is not allowed (or blinks, or people cross).
bool light_holds(const LaneFollower& car) {
    const TrafficLane* lane = car.lane.get();
    if (!lane || lane->size() < 2) return false;
    engine::Vec3 from = car.object().position();
    int point = std::clamp(car.pointIndex, 0, lane->size() - 1);
    float along = 0;
    for (int seen = 0; seen < lane->size() && along < 25; ++seen) {
        along += ground_distance(from, lane->points[point]);
        from = lane->points[point];
        if (int stop = lane->stop_at(point); stop >= 0) {
            const sdk::CrossingSide* side = lane->side_of(stop);
            if (!side) return false;
            const bool turning =
                stop < static_cast<int>(lane->stopTurning.size()) && lane->stopTurning[stop];
            const bool allowed = turning ? side->cars_turn_allowed() : side->cars_forward_allowed();
            return !allowed || side->blinking() || side->people_on_crosswalk() > 0;
        }
        if (point + 1 >= lane->size() && !lane->loop) break;
        point = (point + 1) % lane->size();
    }
    return false;
}

// Whether a pedestrian at p stands within the car's body (its box collider, or a car's usual
// size), with a margin for the pedestrian's own width.
bool touches(const engine::SceneObject& car, engine::Vec3 p) {
    engine::Vec3 half{0.9f, 1, 2.1f}, centre;
    if (auto* box = car.get<engine::BoxCollider>()) {
        half = box->size() * 0.5f;
        centre = box->center();
    }
    const engine::Vec3 local = car.rotation().inverse().rotate(p - car.position()) - centre;
    constexpr float kMargin = 0.4f;
    return std::fabs(local.x) < half.x + kMargin && std::fabs(local.z) < half.z + kMargin &&
           std::fabs(local.y) < half.y + 2;
}

}  // namespace

void Audio::street(engine::Runtime& rt, const Look& look, const engine::SceneObject* car,
                   float speed) {
    const engine::Vec3 here = car ? car->position() : engine::Vec3{};
    const double now = worldClock_;

    // Crossings: the side whose pedestrian light is green nearest the player beeps, faster
    // while the green blinks. A lamp that keeps changing is blinking; its junction says
    // whether a blinking phase is on.
    constexpr float kCrosswalkReach = 45;
    float crossGain = 0;
    bool hurry = false;
    std::map<const void*, Lamp> lamps;
    for (auto* side : look.sides) {
        auto seen = lamps_.find(side);
        Lamp lamp = seen != lamps_.end() && !seen->second.alive.expired() ? seen->second : Lamp{};
        lamp.alive = std::static_pointer_cast<void>(side->shared_from_this());
        bool lit = false;
        for (const auto& ref : side->peopleSemaphores)
            if (auto* view = ref.get();
                view && view->greenMat && view->greenMat->keyword_enabled("_EMISSION"))
                lit = true;
        if (lit != lamp.lit) {
            lamp.changed[1] = lamp.changed[0];
            lamp.changed[0] = now;
            lamp.lit = lit;
        }
        const SemaphoreSystem* junction = nullptr;
        for (auto* o = side->object().parent(); o && !junction; o = o->parent())
            junction = o->get<SemaphoreSystem>();
        const bool blinking = (!junction || junction->greenFlicking) && now - lamp.changed[1] < 1.6;
        lamps[side] = lamp;
        if (!car || !(side->PeopleMoveState() || blinking)) continue;
        const float g = heard_at(ground_distance(side->side_position(), here), kCrosswalkReach);
        if (g > crossGain) {
            crossGain = g;
            hurry = blinking;
        }
    }
    lamps_ = std::move(lamps);
    set_channel_locked(Channel::Crosswalk, hurry ? "crosswalk_hurry" : "crosswalk_walk", 1,
                       0.3f * crossGain);

    // Traffic cars the player's car holds up, standing behind it or at a green it blocks,
    // honk now and then: each after a patience of its own, then again after a while; no two
    // horns start close together.
    std::map<const void*, Held> held;
    // The traffic's own registry, where the scene has traffic (the sound makes none).
    if (auto* population = rt.service<sdk::Population>(); car && population) {
        constexpr float kReach = 40;
        for (engine::Component* v : population->vehicles_near(here, kReach)) {
            auto* traffic = dynamic_cast<TrafficCar*>(v);
            if (!traffic || !traffic->is_active_and_enabled() || traffic->currentSpeed > 0.2f ||
                traffic->waitingAtStop)
                continue;
            engine::Vec3 heading = traffic->heading();
            if (heading.length() < 0.5f) heading = traffic->object().forward();
            heading.y = 0;
            if (heading.length() < 0.5f) continue;
            heading = heading * (1 / heading.length());
            engine::Vec3 rel = here - traffic->object().position();
            rel.y = 0;
            const float ahead = engine::dot(rel, heading);
            const float aside = (rel - heading * ahead).length();
            if (ahead <= 0 || ahead > traffic->minGap + 6 || aside > 2.5f || light_holds(*traffic))
                continue;
            auto it = held_.find(traffic);
            Held h;
            if (it != held_.end() && !it->second.alive.expired()) {
                h = it->second;
            } else {
                h.alive = std::static_pointer_cast<void>(traffic->shared_from_this());
                h.next = now + 1.5 + 3 * next_random();  // its patience
            }
            if (now >= h.next) {
                if (now - lastHorn_ < 0.9) {
                    h.next = lastHorn_ + 0.9;
                } else {
                    const bool twice = next_random() < 0.4f;
                    const float pitch = 0.85f + 0.3f * next_random();
                    const float gain =
                        0.55f *
                        heard_at(ground_distance(traffic->object().position(), here), kReach);
                    push_once(twice ? "traffic_horn2" : "traffic_horn", gain, pitch);
                    ++horns_;
                    lastHorn_ = now;
                    h.next = now + 4 + 5 * next_random();
                }
            }
            held[traffic] = h;
        }
    }
    held_ = std::move(held);

    // Pedestrians: one falling anywhere within hearing, or the player's car running into one,
    // is heard once: a thud and a cry.
    constexpr float kCryReach = 60;
    std::map<const void*, Walker> walkers;
    for (auto* person : look.people) {
        auto it = walkers_.find(person);
        const bool known = it != walkers_.end() && !it->second.alive.expired();
        Walker w = known ? it->second : Walker{};
        w.alive = std::static_pointer_cast<void>(person->shared_from_this());
        const engine::Vec3 at = person->object().position();
        const bool touching = car && !person->hit && touches(*car, at);
        float gain = 0;
        if (known && person->hit && !w.hit && car)
            gain = heard_at(ground_distance(at, here), kCryReach);
        if (touching && !w.touching && std::fabs(speed) > 1.5f) gain = 1;
        if (gain > 0.01f) {
            // Each one's voice a little higher or lower.
            push_once("pedestrian_hit", 0.75f * gain, 0.9f + 0.25f * next_random());
            ++peopleHit_;
        }
        w.hit = person->hit;
        w.touching = touching;
        walkers[person] = w;
    }
    walkers_ = std::move(walkers);
}

void Audio::feedback(engine::Runtime& rt, const Look& look, bool levelSounded) {
    // Coins coming in ring; spending is the shop's own sound.
    const int coins = rt.store().get_int("Coins");
    if (coinsSeen_ && coins > coins_) push_once("coins", 0.6f, 1, false);
    coins_ = coins;
    coinsSeen_ = true;

    // A level's outcome panel coming up: a fanfare or a fall, unless the level sounded its
    // own at that moment.
    std::map<const void*, std::pair<std::weak_ptr<void>, bool>> panels;
    int outcome = 0;  // 1 won, -1 lost
    for (auto [o, shown] : look.panels) {
        auto it = panels_.find(o);
        const bool known = it != panels_.end() && !it->second.first.expired();
        if (known && shown && !it->second.second) outcome = failure_panel(o->name) ? -1 : 1;
        panels[o] = {std::const_pointer_cast<engine::SceneObject>(o->shared_from_this()), shown};
    }
    panels_ = std::move(panels);
    if (outcome != 0 && !levelSounded) push_once(outcome > 0 ? "win" : "lost", 0.7f, 1, false);

    // A full-screen ad in front silences the game; a partner video's end chimes.
    auto* net = dynamic_cast<sdk::AdNetwork*>(rt.service<sdk::Ads>());
    const auto showing = net ? net->showing() : std::nullopt;
    const int format = showing ? static_cast<int>(*showing) : -1;
    if (adShowing_ == static_cast<int>(sdk::AdFormat::Rewarded) && format != adShowing_)
        push_once("ad_end", 0.6f, 1, false);
    adShowing_ = format;
    adInFront_ = format >= 0 && format != static_cast<int>(sdk::AdFormat::Banner);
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
    const Look& look = look_at(rt);
    std::map<const void*, Seen> now;
    bool levelSounded = false;
    for (auto* src : look.sources) {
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
                levelSounded = levelSounded || !v.loop;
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
    drive(rt, look);
    feedback(rt, look, levelSounded);
}

}  // namespace frontend
