// Sound through SDL audio, all of it made on the spot: the clips the audio sources play
// (horn, alarm, clicks, jingles, city ambience, the rifle), and the voices that follow the
// game from frame to frame: the player's engine by its revs and throttle, the tyres when they
// slide, the reverse beep, the plane's propeller and the wind by its airspeed, the thud of a
// collision. Mixed at the listener volume and the volume chosen in the settings; gains and
// pitches glide to their new values so nothing clicks.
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
// The looping voices' clips ("engine_note", "propeller", "tyre_squeal", "wind",
// "reverse_beep") hold whole cycles, so they loop without a click.
std::vector<float> synthesize(const std::string& clip);

// What the player's car sounds like at a moment: the engine's playback rate (1 at idle) and
// gain, and the tyres' squeal gain.
struct CarNote {
    float engineRate = 1, engineGain = 0, tyreGain = 0;
    int gear = 1;
};
// speed and topSpeed in km/h (speed negative backwards), throttle 0..1 (how hard the
// accelerator or reverse is held), slip the sideways slip of the rear tyres (0 gripping),
// braking whether a hard brake or the handbrake holds the wheels while the car moves.
CarNote car_note(float speed, float topSpeed, float throttle, float slip, bool braking);

class Audio {
  public:
    // The voices that follow the game's state, one of each at most.
    enum class Channel { Engine, Tyres, Reverse, Propeller, Wind, Count };

    ~Audio() { close(); }
    // False (and silence) where no audio device can be opened.
    bool open();
    void close();
    // Once a frame: starts what the sources started, stops what they stopped, and sets the
    // game-driven voices from the player's vehicle or plane.
    void update(engine::Runtime& rt);
    // The next n samples of everything playing (the device's callback; tests call it).
    void mix(float* out, int n);
    // Sets a game-driven voice: its clip, playback rate and the gain it glides to (0 fades it
    // out). update calls this; tests drive the mixer with it directly.
    void set_channel(Channel c, const std::string& clip, float rate, float gain);
    // Plays a clip once at a gain (a collision's thud).
    void play_once(const std::string& clip, float gain);
    // The window went to the background (or came back): everything fades out meanwhile.
    void set_background(bool on);
    // Collisions heard since the start (tests read it).
    int hits() const { return hits_; }
    static constexpr int kRate = 22050;

  private:
    struct Voice {
        const std::vector<float>* samples;
        double at = 0;  // fractional: a rate other than 1 reads between samples
        bool loop = false;
        float gain = 1;    // now, glides to target
        float target = 1;  // 0 with dying: removed once silent
        float rate = 1;    // now, glides to rateTarget
        float rateTarget = 1;
        const void* source = nullptr;
        int channel = -1;  // a game-driven voice's Channel; -1 others
        bool dying = false;
        bool world = true;  // part of the game world: silent while the game is paused
    };
    struct Seen {
        std::weak_ptr<void> alive;
        size_t played = 0;
        bool playing = false;
    };
    static void callback(void* self, Uint8* stream, int len);
    const std::vector<float>& clip(const std::string& name);
    void drive(engine::Runtime& rt);
    void set_channel_locked(Channel c, const std::string& clip, float rate, float gain);
    void push_once(const std::string& clip, float gain);

    SDL_AudioDeviceID dev_ = 0;
    std::mutex mutex_;
    std::vector<Voice> voices_;
    float master_ = 1, masterNow_ = 1;
    bool paused_ = false, background_ = false, first_ = true;
    std::map<std::string, std::vector<float>> clips_;
    std::map<const void*, Seen> seen_;
    // What the last frame saw of the player's vehicle, for telling a collision.
    int collisions_ = -1;
    float lastSpeed_ = 0;
    const void* lastCar_ = nullptr;
    double clock_ = 0, lastHit_ = -1;
    int hits_ = 0;
    int flying_ = 0;  // the sniper's rounds in the air
    bool reloading_ = false;
};

}  // namespace frontend
