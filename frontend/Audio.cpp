#include "frontend/Audio.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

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

}  // namespace

std::vector<float> synthesize(const std::string& c) {
    std::vector<float> s;
    if (c == "engine") {
        // A low hum that loops without a click: whole cycles of 55 and 110 Hz.
        size_t n = Audio::kRate / 5;
        s.resize(n);
        for (size_t i = 0; i < n; ++i) {
            float t = static_cast<float>(i) / Audio::kRate;
            s[i] = 0.25f * std::sin(kTau * 55 * t) + 0.12f * std::sin(kTau * 110 * t);
        }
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

void Audio::mix(float* out, int n) {
    Audio* a = this;
    std::fill(out, out + n, 0.f);
    std::lock_guard lock(a->mutex_);
    for (auto& v : a->voices_) {
        for (int i = 0; i < n && v.samples && !v.samples->empty(); ++i) {
            if (v.at >= v.samples->size()) {
                if (!v.loop) break;
                v.at = 0;
            }
            out[i] += (*v.samples)[v.at++] * v.volume * a->master_;
        }
    }
    std::erase_if(a->voices_, [](const Voice& v) {
        return !v.samples || (!v.loop && v.at >= v.samples->size());
    });
    for (int i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

const std::vector<float>& Audio::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) it = clips_.emplace(name, synthesize(name)).first;
    return it->second;
}

void Audio::update(engine::Runtime& rt) {
    std::lock_guard lock(mutex_);
    // The listener volume (0 mutes) times the volume the player set in the settings, kept
    // in "ses"; a save without one plays at full volume.
    const float chosen = rt.store().has("ses") ? rt.store().get_float("ses") : 1.f;
    master_ = std::clamp(rt.app().listener_volume, 0.f, 1.f) * std::clamp(chosen, 0.f, 1.f);
    std::map<const void*, Seen> now;
    for (auto* src : rt.find_components<engine::AudioSource>(true)) {
        const void* key = src;
        auto it = seen_.find(key);
        Seen seen = it != seen_.end() && !it->second.alive.expired() ? it->second : Seen{};
        seen.alive = std::static_pointer_cast<void>(src->shared_from_this());
        const auto& played = src->played();
        bool active = src->is_active_and_enabled();
        for (size_t i = seen.played; i < played.size(); ++i)
            if (active)
                voices_.push_back({&clip(played[i]), 0, src->loop && src->is_playing(),
                                   std::clamp(src->volume, 0.f, 1.f), key});
        seen.played = played.size();
        // A looping source that stopped, or went inactive, falls silent.
        if (!src->is_playing() || !active)
            std::erase_if(voices_, [key](const Voice& v) { return v.source == key && v.loop; });
        now[key] = seen;
    }
    // Sources gone with their scene take their loops along.
    std::erase_if(voices_, [&](const Voice& v) { return v.loop && !now.count(v.source); });
    seen_ = std::move(now);
}

}  // namespace frontend
