// Sound through SDL audio: the clips the audio sources play, made on the spot (engine hum,
// horn, alarm, clicks, jingles, city ambience), mixed at the listener volume and the volume
// chosen in the settings.
#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Runtime;
class AudioSource;
}  // namespace engine

namespace frontend {

// The samples of a clip by name (mono, 22050 Hz, -1..1); unknown names get a short blip.
std::vector<float> synthesize(const std::string& clip);

class Audio {
  public:
    ~Audio() { close(); }
    // False (and silence) where no audio device can be opened.
    bool open();
    void close();
    // Once a frame: starts what the sources started, stops what they stopped.
    void update(engine::Runtime& rt);
    // The next n samples of everything playing (the device's callback; tests call it).
    void mix(float* out, int n);
    static constexpr int kRate = 22050;

  private:
    struct Voice {
        const std::vector<float>* samples;
        size_t at = 0;
        bool loop = false;
        float volume = 1;
        const void* source = nullptr;
    };
    struct Seen {
        std::weak_ptr<void> alive;
        size_t played = 0;
        bool playing = false;
    };
    static void callback(void* self, Uint8* stream, int len);
    const std::vector<float>& clip(const std::string& name);

    SDL_AudioDeviceID dev_ = 0;
    std::mutex mutex_;
    std::vector<Voice> voices_;
    float master_ = 1;
    std::map<std::string, std::vector<float>> clips_;
    std::map<const void*, Seen> seen_;
};

}  // namespace frontend
