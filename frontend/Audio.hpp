// Sound through SDL audio, all of it made on the spot: the clips the audio sources play
// (horn, alarm, clicks, jingles, city ambience, the rifle), and the voices that follow the
// game from frame to frame: the player's engine by its revs and throttle, the tyres when they
// slide, the reverse beep, the player's horn while its key is held (in the sound of the horn
// fitted to the car), the plane's propeller and the wind by its airspeed, the thud of a
// collision or of a plane coming down; around the player the crossings' beeps while their
// pedestrian light is green, the horns of traffic cars the player holds up and the cry of a
// pedestrian knocked down; and the game's own feedback: clicks, coins, a level won or lost, a
// rewarded ad's end. Mixed at the listener volume and the volume chosen in the settings; gains and
// pitches glide to their new values so nothing clicks.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Runtime;
class AudioSource;
class SceneObject;
}  // namespace engine

namespace frontend {

// The samples of a clip by name (mono, 22050 Hz, -1..1); unknown names get a short blip.
// The looping voices' clips ("engine_note", "propeller", "tyre_squeal", "wind",
// "reverse_beep", the player's horns "car_horn0" .. "car_horn3") hold whole cycles, so they
// loop without a click.
std::vector<float> synthesize(const std::string& clip);

// What the player's car sounds like at a moment: the engine's playback rate (1 at idle) and
// gain, and the tyres' squeal gain.
// The wind past the car: faint from walking pace, stronger at speed.
struct CarNote {
    float engineRate = 1, engineGain = 0, tyreGain = 0;
    float windRate = 1, windGain = 0;
    int gear = 1;
};
// speed and topSpeed in km/h (speed negative backwards), throttle 0..1 (how hard the
// accelerator or reverse is held), slip the sideways slip of the rear tyres (0 gripping),
// braking whether a hard brake or the handbrake holds the wheels while the car moves.
// Held throttle near a standstill revs the engine up even where the car does not move.
CarNote car_note(float speed, float topSpeed, float throttle, float slip, bool braking);

// How loud something is heard from d metres away: 1 up to 5 m, then falling to nothing at
// reach.
float heard_at(float d, float reach);

class Audio {
  public:
    // The voices that follow the game's state, one of each at most.
    enum class Channel { Engine, Tyres, Reverse, Propeller, Wind, Crosswalk, Horn, Count };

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
    // Plays a clip once at a gain and playback rate (a collision's thud). A world sound is
    // silent while the game is paused; the interface's are not.
    void play_once(const std::string& clip, float gain, float rate = 1, bool world = true);
    // The player pressed a button, toggle or list of the interface.
    void click();
    // The window went to the background (or came back): everything fades out meanwhile.
    void set_background(bool on);
    // What a game-driven voice plays now: its clip ("" when silent) and the gain and rate it
    // is heading for (tests read it).
    struct ChannelState {
        std::string clip;
        float gain = 0, rate = 1;
    };
    ChannelState channel(Channel c);
    // Collisions heard since the start (tests read it).
    int hits() const { return hits_; }
    // What was heard since the start: the traffic's horns, pedestrians knocked down, and
    // the latest one-shot clips started, by name, in order (tests read them).
    int horns() const { return horns_; }
    int people_hit() const { return peopleHit_; }
    const std::vector<std::string>& heard() const { return heard_; }
    // How often update walked the whole scene to find what it follows: again only after the
    // object tree changed (tests read it).
    int walks() const { return walks_; }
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
    void set_channel_locked(Channel c, const std::string& clip, float rate, float gain);
    void push_once(const std::string& clip, float gain, float rate = 1, bool world = true);
    // The city around the player's car: crossings, traffic, pedestrians.
    struct Look;  // what one walk over the scene found
    void street(engine::Runtime& rt, const Look& look, const engine::SceneObject* car, float speed);
    // Interface feedback the game's state tells of: coins, a level's outcome, an ad's end.
    // levelSounded: a scene's own source started a clip this frame.
    void feedback(engine::Runtime& rt, const Look& look, bool levelSounded);
    void drive(engine::Runtime& rt, const Look& look);
    static void gather(const engine::SceneObject& o, bool active, Look& look);
    // What the last walk found, kept until the object tree changes (objects made, destroyed,
    // moved, shown or hidden, components added or removed).
    const Look& look_at(const engine::Runtime& rt);
    float next_random();

    SDL_AudioDeviceID dev_ = 0;
    std::mutex mutex_;
    std::vector<Voice> voices_;
    float master_ = 1, masterNow_ = 1;
    bool paused_ = false, background_ = false, first_ = true, adInFront_ = false;
    std::map<std::string, std::vector<float>> clips_;
    std::map<const void*, Seen> seen_;
    // What the last frame saw of the player's vehicle, for telling a collision.
    int collisions_ = -1;
    float lastSpeed_ = 0;
    float revRate_ = 1;                   // the engine's pitch as it follows the revs
    std::string hornClip_ = "car_horn0";  // the horn the player sounded last
    const void* lastCar_ = nullptr;
    double clock_ = 0, lastHit_ = -1;
    int hits_ = 0;
    int flying_ = 0;  // the sniper's rounds in the air
    bool reloading_ = false;
    int planesCrashed_ = 0;
    double worldClock_ = 0;  // game time: stands while paused
    // Per crossing side: whether its pedestrian lamp glowed, and when it last changed.
    struct Lamp {
        std::weak_ptr<void> alive;
        bool lit = false;
        double changed[2] = {-10, -10};  // the last two changes, latest first
    };
    std::map<const void*, Lamp> lamps_;
    // Traffic cars the player holds up: since when, and when each honks next.
    struct Held {
        std::weak_ptr<void> alive;
        double next = 0;
    };
    std::map<const void*, Held> held_;
    double lastHorn_ = -10;
    unsigned seed_ = 20261224;
    int horns_ = 0;
    // Pedestrians: whether each had fallen and whether the player's car was touching it.
    struct Walker {
        std::weak_ptr<void> alive;
        bool hit = false, touching = false;
    };
    std::map<const void*, Walker> walkers_;
    int peopleHit_ = 0;
    // The interface: coins, the outcome panels, the ad in front.
    int coins_ = 0;
    bool coinsSeen_ = false;
    std::map<const void*, std::pair<std::weak_ptr<void>, bool>> panels_;
    int adShowing_ = -1;
    std::vector<std::string> heard_;
    std::shared_ptr<Look> look_;
    const engine::Runtime* lookRuntime_ = nullptr;
    std::uint64_t lookGeneration_ = 0;
    const void* lookFirstRoot_ = nullptr;
    size_t lookRoots_ = 0;
    int walks_ = 0;
};

}  // namespace frontend
