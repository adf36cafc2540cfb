// The game's sound without a device: the synthesizer and the mixer are plain code, so the
// tests mix buffers and look at them (pitch by zero crossings, loudness by peaks, clicks by
// the largest step from one sample to the next).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Audio.hpp"
#include "frontend/Controls.hpp"
#include "garage/ItemType.hpp"
#include "mission/ParkingManager.hpp"
#include "sdk/AdNetwork.hpp"
#include "sdk/PlaneController.hpp"
#include "sdk/TrafficVehicles.hpp"
#include "sdk/VehicleController.hpp"
#include "tests/ShippedProject.hpp"
#include "traffic/NPCStats.hpp"
#include "traffic/SemaphoreMovementSide.hpp"
#include "traffic/ViewPeopleSemaphore.hpp"

using engine::json;
using frontend::Audio;

namespace {

constexpr float kDt = 0.02f;
constexpr int kFrame = static_cast<int>(Audio::kRate * kDt);

std::vector<float> mixed(Audio& a, int n) {
    std::vector<float> b(static_cast<size_t>(n));
    a.mix(b.data(), n);
    return b;
}

// Runs the game for that long, the sound following it frame by frame; returns what was heard.
std::vector<float> play(engine::Runtime& rt, Audio& audio, float seconds) {
    std::vector<float> out;
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
        rt.run_frame(kDt);
        audio.update(rt);
        auto b = mixed(audio, kFrame);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

float peak(const std::vector<float>& b, size_t from = 0) {
    float p = 0;
    for (size_t i = from; i < b.size(); ++i) p = std::max(p, std::abs(b[i]));
    return p;
}

int crossings(const std::vector<float>& b) {
    int n = 0;
    for (size_t i = 1; i < b.size(); ++i) n += (b[i - 1] < 0) != (b[i] < 0);
    return n;
}

float largest_step(const std::vector<float>& b) {
    float s = 0;
    for (size_t i = 1; i < b.size(); ++i) s = std::max(s, std::abs(b[i] - b[i - 1]));
    return s;
}

// A listening copy of a scripted drive, where CURBSIDE_WAV_DIR names a folder.
void write_wav(const std::string& name, const std::vector<float>& samples) {
    const char* dir = std::getenv("CURBSIDE_WAV_DIR");
    if (!dir) return;
    std::ofstream f(std::string(dir) + "/" + name, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    f << "RIFF";
    u32(36 + bytes);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(Audio::kRate);
    u32(Audio::kRate * 2);
    u16(2);
    u16(16);
    f << "data";
    u32(bytes);
    for (float s : samples) u16(static_cast<uint16_t>(static_cast<int16_t>(s * 32767)));
}

TEST(SoundClips, LoopsJoinWithoutASeam) {
    for (const char* name :
         {"engine_note", "propeller", "tyre_squeal", "wind", "reverse_beep", "crosswalk_walk",
          "crosswalk_hurry", "car_horn0", "car_horn1", "car_horn2", "car_horn3"}) {
        SCOPED_TRACE(name);
        auto s = frontend::synthesize(name);
        ASSERT_GT(s.size(), 1000u);
        float inner = largest_step(s);
        EXPECT_GT(inner, 0);
        // The jump from the last sample back to the first is no larger than the clip's own.
        EXPECT_LE(std::abs(s.front() - s.back()), inner * 1.01f);
    }
    // The shots and knocks are heard: loud enough, and they end.
    for (const char* name :
         {"crash", "rifle_shot", "rifle_bolt", "bullet_hit", "crosswalk", "traffic_horn",
          "traffic_horn2", "pedestrian_hit", "coins", "ad_end", "click", "win", "lost"}) {
        SCOPED_TRACE(name);
        auto s = frontend::synthesize(name);
        EXPECT_GT(peak(s), 0.1f);
        EXPECT_LT(s.size(), static_cast<size_t>(Audio::kRate * 2));
        EXPECT_LT(std::abs(s.back()), 0.01f);
    }
}

TEST(CarSound, TheEngineRevsWithSpeedAndDropsAtEachChangeUp) {
    // Within the first gear the revs follow the speed; full throttle is louder than idle.
    auto idle = frontend::car_note(0, 160, 0, 0, false);
    EXPECT_FLOAT_EQ(idle.engineRate, 1);
    EXPECT_EQ(idle.gear, 1);
    auto pulling = frontend::car_note(15, 160, 1, 0, false);
    EXPECT_GT(pulling.engineRate, idle.engineRate);
    EXPECT_GT(pulling.engineGain, idle.engineGain);
    // Up through the gears: each change up drops the revs, and the gear count rises.
    float before = 0;
    int gear = 1;
    for (float kmh = 1; kmh < 160; kmh += 1) {
        auto n = frontend::car_note(kmh, 160, 1, 0, false);
        if (n.gear != gear) {
            SCOPED_TRACE(kmh);
            EXPECT_EQ(n.gear, gear + 1);
            EXPECT_LT(n.engineRate, before * 0.9f);
            gear = n.gear;
        }
        before = n.engineRate;
    }
    EXPECT_EQ(gear, 5);
    // Backing up stays in the first gear and revs with the speed backwards.
    EXPECT_EQ(frontend::car_note(-20, 160, 1, 0, false).gear, 1);
    EXPECT_GT(frontend::car_note(-20, 160, 1, 0, false).engineRate, pulling.engineRate);
}

TEST(CarSound, TheTyresSquealOnlyWhenTheySlideOrLockAtSpeed) {
    struct Case {
        const char* what;
        float speed, slip;
        bool braking, squeals;
    } cases[] = {
        {"gripping in a bend", 60, 0.05f, false, false}, {"drifting", 60, 0.5f, false, true},
        {"sliding backwards", -20, 0.5f, false, true},   {"handbrake at speed", 50, 0, true, true},
        {"standing still", 0, 0.5f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float g = frontend::car_note(c.speed, 160, 0, c.slip, c.braking).tyreGain;
        if (c.squeals)
            EXPECT_GT(g, 0.1f);
        else
            EXPECT_EQ(g, 0);
    }
}

TEST(CarSound, HeldThrottleRevsTheEngineAtAStandstill) {
    struct Case {
        const char* what;
        float speed, throttle, lowest, highest;  // the engine's rate
    } cases[] = {
        {"idling", 0, 0, 1, 1},
        {"half throttle standing", 0, 0.5f, 1.6f, 2.0f},
        {"full throttle standing", 0, 1, 2.4f, 2.8f},
        {"full throttle pulling away", 5, 1, 2.4f, 2.8f},
        {"full throttle backing up", -3, 1, 2.4f, 2.8f},
        {"rolling in third, foot off", 60, 0, 1.5f, 3.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float rate = frontend::car_note(c.speed, 160, c.throttle, 0, false).engineRate;
        EXPECT_GE(rate, c.lowest);
        EXPECT_LE(rate, c.highest);
    }
}

TEST(CarSound, TheWindIsFaintAtTownSpeedsAndRisesWithoutASeam) {
    struct Case {
        float kmh, lowest, highest;
    } cases[] = {{0, 0, 0},          {5, 0, 0},         {20, 0.01f, 0.04f}, {39, 0.04f, 0.05f},
                 {41, 0.05f, 0.06f}, {100, 0.1f, 0.2f}, {200, 0.25f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kmh);
        const float g = frontend::car_note(c.kmh, 160, 0, 0, false).windGain;
        EXPECT_GE(g, c.lowest);
        EXPECT_LE(g, c.highest);
    }
    float before = 0;
    for (float kmh = 0; kmh < 200; kmh += 0.5f) {
        const float g = frontend::car_note(kmh, 160, 0, 0, false).windGain;
        EXPECT_GE(g, before);
        EXPECT_LT(g - before, 0.005f) << kmh;
        before = g;
    }
}

TEST(StreetSound, LoudnessFallsWithDistanceToNothing) {
    struct Case {
        float d, reach, lowest, highest;
    } cases[] = {{0, 40, 1, 1},         {5, 40, 1, 1},  {10, 40, 0.2f, 0.5f},
                 {39.9f, 40, 0, 0.01f}, {40, 40, 0, 0}, {400, 40, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_GE(frontend::heard_at(c.d, c.reach), c.lowest);
        EXPECT_LE(frontend::heard_at(c.d, c.reach), c.highest);
    }
    float before = 1;
    for (float d = 0; d < 45; d += 0.25f) {
        EXPECT_LE(frontend::heard_at(d, 40), before) << d;
        before = frontend::heard_at(d, 40);
    }
}

TEST(Mixer, ThePitchFollowsTheRateAndGainChangesGlide) {
    Audio a;
    // A note's pitch follows its rate: twice the rate, about twice the crossings.
    std::vector<int> counts;
    for (float rate : {1.f, 2.f, 3.f}) {
        a.set_channel(Audio::Channel::Engine, "engine_note", rate, 0.5f);
        mixed(a, Audio::kRate / 10);  // the glide to the new pitch
        counts.push_back(crossings(mixed(a, Audio::kRate)));
    }
    EXPECT_NEAR(counts[1], 2 * counts[0], counts[0] * 0.2);
    EXPECT_NEAR(counts[2], 3 * counts[0], counts[0] * 0.3);
    // A steady note's largest step, then the same note turned up, down, off and repitched in
    // one go: none of it steps more than the note itself does.
    a.set_channel(Audio::Channel::Engine, "engine_note", 1, 0.5f);
    mixed(a, Audio::kRate / 10);
    float steady = largest_step(mixed(a, Audio::kRate / 5));
    std::vector<float> changes;
    for (auto [rate, gain] : {std::pair{1.f, 1.f}, {1.f, 0.1f}, {2.5f, 0.6f}, {2.5f, 0.f}}) {
        a.set_channel(Audio::Channel::Engine, "engine_note", rate, gain);
        auto b = mixed(a, Audio::kRate / 10);
        changes.insert(changes.end(), b.begin(), b.end());
    }
    EXPECT_LT(largest_step(changes), steady * 2.0f * 1.1f * 2.5f);  // louder and higher at most
    EXPECT_EQ(peak(mixed(a, 1000)), 0);                             // off is silent
    // A channel turned off is silent and comes back.
    a.set_channel(Audio::Channel::Engine, "engine_note", 1, 0.5f);
    EXPECT_GT(peak(mixed(a, 2000), 1000), 0.1f);
}

TEST(Mixer, AGainStepNeverJumps) {
    // Full on and full off at once: the mix ramps over 30 ms rather than jumping.
    Audio a;
    a.set_channel(Audio::Channel::Tyres, "tyre_squeal", 1, 1);
    auto on = mixed(a, Audio::kRate / 100);  // the first 10 ms
    EXPECT_LT(peak(on), 0.5f * peak(frontend::synthesize("tyre_squeal")));
    mixed(a, Audio::kRate / 10);
    a.set_channel(Audio::Channel::Tyres, "tyre_squeal", 1, 0);
    auto off = mixed(a, Audio::kRate / 100);
    EXPECT_GT(peak(off), 0);
    EXPECT_EQ(peak(mixed(a, Audio::kRate / 10), Audio::kRate / 20), 0);
}

// A car on open ground, with a wall ahead and a parking level's manager, driven at 0.02 s a
// frame with the sound updated and mixed each frame.
// The player's car of the driving and street fixtures: a small hatchback.
json player_car() {
    return {{"name", "Car"},
            {"tag", "Player"},
            {"components", json::array({{{"type", "Rigidbody"}, {"mass", 1100}},
                                        {{"type", "BoxCollider"}, {"size", {1.8, 1.6, 4.2}}},
                                        {{"type", "VehicleController"},
                                         {"vehicleNumber", 0},
                                         {"power", 75},
                                         {"topSpeed", 160}}})}};
}

class Drive : public ::testing::Test {
  protected:
    engine::Runtime rt;
    Audio audio;
    VehicleController* vc = nullptr;
    ParkingManager* manager = nullptr;
    std::vector<float> heard;  // everything mixed so far

    void SetUp() override {
        rt.log().set_stream(nullptr);
        json car = player_car();
        json wall = {
            {"name", "Wall"},
            {"position", {0, 1, 60}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {20, 2, 1}}}})}};
        json level = {
            {"name", "Level"},
            {"components", json::array({{{"type", "ParkingManager"}}, {{"type", "AudioSource"}}})}};
        std::string errors;
        ASSERT_TRUE(
            rt.load_scene_json_now({{"objects", json::array({car, wall, level})}}, "t", errors))
            << errors;
        vc = rt.find("Car")->get<VehicleController>();
        manager = rt.find("Level")->get<ParkingManager>();
        ASSERT_TRUE(vc && manager);
    }
    // Runs frames; returns what they sounded like.
    std::vector<float> run(float seconds) {
        std::vector<float> out = play(rt, audio, seconds);
        heard.insert(heard.end(), out.begin(), out.end());
        return out;
    }
};

TEST_F(Drive, TheEngineRisesWhenAcceleratingAndTheWallIsHeardOnce) {
    auto standing = run(1);
    EXPECT_GT(peak(standing, kFrame * 10), 0.05f);  // idling
    rt.input().queue_down("Up");
    run(0.5);
    auto early = run(0.5);
    run(1);
    auto later = run(0.5);
    ASSERT_GT(vc->speed, 20);
    EXPECT_GT(crossings(later), crossings(early));
    EXPECT_GT(crossings(early), crossings(standing));
    EXPECT_EQ(audio.hits(), 0);
    // Into the wall, and pressed against it: one thud.
    run(8);
    write_wav("drive.wav", heard);
    EXPECT_LT(vc->speed, 5);
    EXPECT_EQ(audio.hits(), 1);
}

TEST_F(Drive, ACountedCollisionIsHeardAndAPausedGameIsSilent) {
    run(0.5);
    manager->CollisionCount += 1;
    run(0.1);
    EXPECT_EQ(audio.hits(), 1);
    run(0.5);
    EXPECT_EQ(audio.hits(), 1);
    // Paused: the engine falls silent, a menu's click is still heard; going on brings it back.
    rt.set_time_scale(0);
    auto paused = run(0.5);
    EXPECT_EQ(peak(paused, paused.size() / 2), 0);
    auto* click = rt.find("Level")->get<engine::AudioSource>();
    click->play_one_shot(engine::Clip{"click"});
    EXPECT_GT(peak(run(0.1)), 0.05f);
    run(0.5);
    audio.click();  // a press on the pause menu
    EXPECT_GT(peak(run(0.1)), 0.05f);
    rt.set_time_scale(1);
    EXPECT_GT(peak(run(0.5), kFrame * 5), 0.05f);
    // In the background everything is silent.
    audio.set_background(true);
    auto away = run(0.5);
    EXPECT_EQ(peak(away, away.size() / 2), 0);
    audio.set_background(false);
    EXPECT_GT(peak(run(0.5), kFrame * 5), 0.05f);
}

// The player's horn sounds while its key is held, in the sound of the horn the car has fitted
// (the garage's choice for the vehicle, shown by its T_Horn); a car without horns has the
// first. It stops when the key is let go and is silent while the game is paused.
TEST(CarSound, TheHornSoundsWhileItsKeyIsHeldInTheFittedHornsSound) {
    struct Case {
        const char* what;
        int choice;  // the saved horn of vehicle 0; -1: the car carries no horns
        const char* clip;
    };
    std::vector<int> pitches;
    for (const Case& c :
         {Case{"no horns fitted", -1, "car_horn0"}, Case{"the first horn", 0, "car_horn0"},
          Case{"the second horn", 1, "car_horn1"}, Case{"the air horn", 2, "car_horn2"},
          Case{"the chord horn", 3, "car_horn3"}}) {
        SCOPED_TRACE(c.what);
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        json car = player_car();
        if (c.choice >= 0) {
            rt.store().set_int(choice_key(0, ItemType::Horn), c.choice);
            json horns = json::array();
            json variants = json::array();
            for (int i = 0; i < 4; ++i) {
                horns.push_back({{"name", "Horn" + std::to_string(i)}});
                variants.push_back("Car/Horns/Horn" + std::to_string(i));
            }
            car["children"] = json::array({{{"name", "Horns"}, {"children", horns}}});
            car["components"].push_back({{"type", "T_Horn"}, {"Horns", variants}});
        }
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now({{"objects", json::array({car})}}, "t", errors))
            << errors;
        Audio audio;
        auto quiet = play(rt, audio, 0.5f);
        EXPECT_EQ(audio.channel(Audio::Channel::Horn).gain, 0);
        rt.input().queue_down(frontend::kHornKey);
        auto honk = play(rt, audio, 0.5f);
        EXPECT_EQ(audio.channel(Audio::Channel::Horn).clip, c.clip);
        EXPECT_GT(audio.channel(Audio::Channel::Horn).gain, 0);
        EXPECT_GT(peak(honk, honk.size() / 2), 2 * peak(quiet, quiet.size() / 2));
        if (c.choice >= 0) pitches.push_back(crossings(honk));
        // Paused with the key held: silent; going on, it sounds again.
        rt.set_time_scale(0);
        auto paused = play(rt, audio, 0.5f);
        EXPECT_EQ(peak(paused, paused.size() / 2), 0);
        rt.set_time_scale(1);
        rt.input().queue_up(frontend::kHornKey);
        play(rt, audio, 0.5f);
        EXPECT_EQ(audio.channel(Audio::Channel::Horn).gain, 0);
    }
    // Each horn the garage sells sounds different.
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(std::adjacent_find(pitches.begin(), pitches.end()), pitches.end());
}

// The sound finds what it follows in the scene once, and again only after the scene changed:
// a source made later is heard, and frames without a change walk nothing.
TEST(Mixer, TheSceneIsWalkedOnlyAfterItChanged) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(
        {{"objects", json::array({{{"name", "Canvas"}}, {{"name", "Ground"}}})}}, "t", errors))
        << errors;
    Audio audio;
    play(rt, audio, 0.5f);
    EXPECT_EQ(audio.walks(), 1);
    auto& radio = rt.create_object("Radio");
    auto& source = radio.add<engine::AudioSource>();
    rt.run_frame(kDt);
    source.play_one_shot(engine::Clip{"win"});
    EXPECT_GT(peak(play(rt, audio, 0.5f)), 0.1f);
    const int walks = audio.walks();
    EXPECT_GT(walks, 1);
    play(rt, audio, 0.5f);
    EXPECT_EQ(audio.walks(), walks);
    // Hiding it is a change too: its loop fades away.
    source.loop = true;
    source.clip = engine::Clip{"city_ambience"};
    source.play();
    EXPECT_GT(peak(play(rt, audio, 0.5f), kFrame * 10), 0.05f);
    radio.set_active(false);
    auto hidden = play(rt, audio, 0.5f);
    EXPECT_EQ(peak(hidden, hidden.size() / 2), 0);
    EXPECT_EQ(audio.walks(), walks + 1);
}

// A street around the player's car: a crossing side with its pedestrian light, a lane with a
// stop line ahead of the car governed by that side, a traffic car coming up behind, and a
// pedestrian. Frames of 0.02 s, the sound updated and mixed after each.
class Street {
  public:
    engine::Runtime rt;
    Audio audio;
    VehicleController* car = nullptr;
    SemaphoreMovementSide* side = nullptr;
    ViewPeopleSemaphore* light = nullptr;
    NPCStats* walker = nullptr;
    std::vector<float> horns;  // when each horn was heard, seconds from the start

    struct Layout {
        engine::Vec3 crossing{0, 0, 14};
        bool stopLine = true;
        engine::Vec3 walker{200, 0, 0};
    };
    explicit Street(Layout at) {
        rt.log().set_stream(nullptr);
        rt.assets().add_material("Body");
        rt.assets().add_material("Glass");
        auto lamp = [](const std::string& name) {
            return json{
                {"name", name},
                {"components",
                 json::array({{{"type", "MeshRenderer"}, {"materials", {"Body", "Glass"}}}})}};
        };
        json player = player_car();
        json view = {
            {"name", "Light"},
            {"components",
             json::array(
                 {{{"type", "ViewPeopleSemaphore"}, {"mshG", "Light/G"}, {"mshR", "Light/R"}}})},
            {"children", json::array({lamp("G"), lamp("R")})}};
        json crossing = {
            {"name", "Side"},
            {"position", {at.crossing.x, at.crossing.y, at.crossing.z}},
            {"components",
             json::array({{{"type", "SemaphoreMovementSide"}, {"peopleSemaphores", {"Light"}}}})}};
        json lane = {{"name", "Lane"},
                     {"components", json::array({{{"type", "TrafficLane"},
                                                  {"points", {{0, 0, -60}, {0, 0, 12}, {0, 0, 80}}},
                                                  {"loop", false}}})}};
        if (at.stopLine) {
            lane["components"][0]["stops"] = {1};
            lane["components"][0]["stopSides"] = {"Side"};
            lane["components"][0]["stopTurning"] = {false};
        }
        json traffic = {{"name", "Traffic"},
                        {"tag", "Car"},
                        {"position", {0, 0, -30}},
                        {"components", json::array({{{"type", "TrafficCar"},
                                                     {"lane", "Lane"},
                                                     {"pointIndex", 1},
                                                     {"maxSpeed", 8}}})}};
        json person = {
            {"name", "Walker"},
            {"tag", "People"},
            {"position", {at.walker.x, at.walker.y, at.walker.z}},
            {"components",
             json::array({{{"type", "CircleCollider"}, {"isTrigger", true}, {"radius", 0.4}},
                          {{"type", "Rigidbody"}, {"isKinematic", true}},
                          {{"type", "NPCStats"}, {"boundsMass", 2}}})}};
        std::string errors;
        EXPECT_TRUE(rt.load_scene_json_now(
            {{"objects", json::array({player, view, crossing, lane, traffic, person})}}, "street",
            errors))
            << errors;
        car = rt.find("Car")->get<VehicleController>();
        side = rt.find("Side")->get<SemaphoreMovementSide>();
        light = rt.find("Light")->get<ViewPeopleSemaphore>();
        walker = rt.find("Walker")->get<NPCStats>();
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
            const int before = audio.horns();
            rt.run_frame(kDt);
            audio.update(rt);
            mixed(audio, kFrame);
            if (audio.horns() > before) horns.push_back(static_cast<float>(rt.time().time));
        }
    }
};

TEST(StreetSound, ACrossingBeepsWhileItsPedestrianLightIsGreenFasterAsItBlinks) {
    struct Case {
        const char* what;
        float distance;
        bool green, blinking;
        const char* clip;
        float lowest, highest;  // gain
    } cases[] = {
        {"red beside the car", 8, false, false, "", 0, 0},
        {"green beside the car", 8, true, false, "crosswalk_walk", 0.1f, 0.3f},
        {"green down the block", 30, true, false, "crosswalk_walk", 0.005f, 0.05f},
        {"green out of hearing", 80, true, false, "", 0, 0},
        {"blinking beside the car", 8, true, true, "crosswalk_hurry", 0.1f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Street street(Street::Layout{{c.distance, 0, 0}});
        street.run(0.5);
        if (c.green) street.light->ChangeGreen(true);
        street.run(2);
        for (int blink = 0; c.blinking && blink < 4; ++blink) {
            street.light->ChangeGreenEmission(blink % 2 == 1);
            street.run(0.3f);
        }
        auto now = street.audio.channel(Audio::Channel::Crosswalk);
        EXPECT_EQ(now.clip, c.clip);
        EXPECT_GE(now.gain, c.lowest);
        EXPECT_LE(now.gain, c.highest);
        // The light turning red silences it.
        street.light->ChangeGreen(false);
        street.run(2);
        EXPECT_EQ(street.audio.channel(Audio::Channel::Crosswalk).gain, 0);
    }
}

TEST(StreetSound, TrafficHeldUpByThePlayerHonksNowAndThen) {
    struct Case {
        const char* what;
        bool stopLine, green;
        float playerAside;  // the player's car moved off the lane sideways
        bool honks;
    } cases[] = {
        {"held behind the player's car", false, false, 0, true},
        {"at a green the player blocks", true, true, 0, true},
        {"behind the player waiting at the red", true, false, 0, false},
        {"nobody in the way", false, false, 12, false},
    };
    auto honking = [](const Case& c) {
        auto street = std::make_unique<Street>(Street::Layout{{0, 0, 14}, c.stopLine});
        if (c.green) street->side->ChangeForwardMoveState(true);
        if (c.playerAside != 0) street->car->object().set_position({c.playerAside, 0, 0});
        street->run(20);
        return street;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto heard = honking(c);
        const Street& street = *heard;
        if (c.honks) {
            // Not a constant din: a few horns in twenty seconds, none close together.
            EXPECT_GE(street.horns.size(), 2u);
            EXPECT_LE(street.horns.size(), 5u);
            for (size_t i = 1; i < street.horns.size(); ++i)
                EXPECT_GT(street.horns[i] - street.horns[i - 1], 3.5f);
            EXPECT_EQ(street.audio.heard().back().rfind("traffic_horn", 0), 0u);
        } else {
            EXPECT_TRUE(street.horns.empty());
        }
    }
    // The same street honks at the same moments.
    EXPECT_EQ(honking(cases[0])->horns, honking(cases[0])->horns);
}

TEST(StreetSound, APedestrianKnockedDownIsHeardOnce) {
    struct Case {
        const char* what;
        engine::Vec3 at;
        bool drive, knockedDown;
        int heard;
    } cases[] = {
        {"the player's car runs into a walker", {0, 0, 9}, true, false, 1},
        {"a car knocks one down beside the player", {6, 0, 0}, false, true, 1},
        {"one falls far away", {200, 0, 0}, false, true, 0},
        {"a walker beside the standing car", {1.2f, 0, 0}, false, false, 0},
        {"a fallen one driven over", {0, 0, 9}, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Street street(Street::Layout{{0, 0, 14}, false, c.at});
        street.run(0.5);
        if (c.knockedDown) street.walker->EnablePhysics();
        if (c.drive) street.rt.input().queue_down("Up");
        street.run(4);
        EXPECT_EQ(street.audio.people_hit(), c.heard);
        EXPECT_EQ(std::count(street.audio.heard().begin(), street.audio.heard().end(),
                             std::string("pedestrian_hit")),
                  c.heard);
    }
}

// The interface's own sounds, told by the game's state: a scene with a level's outcome
// panels and a sound source of its own.
class Feedback : public ::testing::Test {
  protected:
    engine::Runtime rt;
    Audio audio;
    void SetUp() override {
        rt.log().set_stream(nullptr);
        json canvas = {{"name", "Canvas"},
                       {"children", json::array({{{"name", "Finish"}, {"active", false}},
                                                 {{"name", "Failed"}, {"active", false}}})}};
        json level = {{"name", "Level"}, {"components", json::array({{{"type", "AudioSource"}}})}};
        std::string errors;
        ASSERT_TRUE(
            rt.load_scene_json_now({{"objects", json::array({canvas, level})}}, "t", errors))
            << errors;
        run(0.1f);
    }
    std::vector<float> run(float seconds) { return play(rt, audio, seconds); }
};

TEST_F(Feedback, OutcomesAndCoinsAreHeardOnce) {
    struct Case {
        const char* what;
        const char* panel;  // shown, or none
        bool ownSound;      // the level plays its own at that moment
        int coins;          // added
        std::vector<std::string> heard;
    } cases[] = {
        {"a level won", "Canvas/Finish", false, 0, {"win"}},
        {"a level lost", "Canvas/Failed", false, 0, {"lost"}},
        {"won with the level's own fanfare", "Canvas/Finish", true, 0, {}},
        {"won with coins", "Canvas/Finish", true, 500, {"coins"}},
        {"coins spent", nullptr, false, -100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const size_t before = audio.heard().size();
        rt.store().set_int("Coins", rt.store().get_int("Coins") + c.coins);
        if (c.panel) rt.find(c.panel)->set_active(true);
        if (c.ownSound)
            rt.find("Level")->get<engine::AudioSource>()->play_one_shot(engine::Clip{"reward"});
        run(1);
        std::vector<std::string> heard(audio.heard().begin() + static_cast<long>(before),
                                       audio.heard().end());
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(Feedback, AFullScreenAdSilencesTheGameAndARewardedOnesEndChimes) {
    sdk::NetworkSettings settings;
    settings.fill_rate = 1;
    settings.rewarded_play_seconds = 2;
    auto net = std::make_shared<sdk::AdNetwork>(settings);
    rt.set_service<sdk::Ads>(net);
    std::shared_ptr<sdk::RewardedAd> ad;
    net->load_rewarded("unit", {},
                       [&](std::shared_ptr<sdk::RewardedAd> a, const sdk::AdError*) { ad = a; });
    net->step(1);
    ASSERT_TRUE(ad);
    // The street's murmur plays.
    auto* murmur = rt.find("Level")->get<engine::AudioSource>();
    murmur->clip = engine::Clip{"city_ambience"};
    murmur->loop = true;
    murmur->play();
    EXPECT_GT(peak(run(0.3f), kFrame * 5), 0.02f);
    ad->show([](const sdk::Reward&) {});
    net->step(0.02);
    auto during = run(1);
    EXPECT_EQ(peak(during, during.size() / 2), 0) << "the ad is in front";
    for (int i = 0; i < 60 && net->showing(); ++i) {
        net->step(0.05);
        run(0.02f);
    }
    ASSERT_FALSE(net->showing());
    run(0.1f);
    EXPECT_EQ(audio.heard().back(), "ad_end");
    EXPECT_GT(peak(run(0.3f), kFrame * 5), 0.02f);
}

// The shipped plane level: a plane flown into the ground is heard coming down, and the
// failure panel it brings up is heard too, once each.
TEST(LevelSound, APlaneCrashIsHeardAndSoIsTheFailedLevel) {
    auto rt = shipped::runtime();
    std::string errors;
    ASSERT_TRUE(rt->load_scene_now("ucak", errors)) << errors;
    Audio audio;
    auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
            rt->run_frame(kDt);
            audio.update(*rt);
            mixed(audio, kFrame);
        }
    };
    run(0.5f);
    EXPECT_EQ(audio.channel(Audio::Channel::Propeller).clip, "propeller");
    const size_t before = audio.heard().size();
    rt->find("Levels/Level0/Plane")->get<PlaneController>()->Crash("into the ground");
    run(2);
    EXPECT_EQ(std::vector<std::string>(audio.heard().begin() + static_cast<long>(before),
                                       audio.heard().end()),
              (std::vector<std::string>{"crash", "lost"}));
    EXPECT_EQ(audio.channel(Audio::Channel::Propeller).gain, 0);
}

}  // namespace
