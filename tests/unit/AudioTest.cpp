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
#include "mission/ParkingManager.hpp"
#include "sdk/VehicleController.hpp"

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
    for (const char* name : {"engine_note", "propeller", "tyre_squeal", "wind", "reverse_beep"}) {
        SCOPED_TRACE(name);
        auto s = frontend::synthesize(name);
        ASSERT_GT(s.size(), 1000u);
        float inner = largest_step(s);
        EXPECT_GT(inner, 0);
        // The jump from the last sample back to the first is no larger than the clip's own.
        EXPECT_LE(std::abs(s.front() - s.back()), inner * 1.01f);
    }
    // The shots and knocks are heard: loud enough, and they end.
    for (const char* name : {"crash", "rifle_shot", "rifle_bolt", "bullet_hit", "crosswalk"}) {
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
class Drive : public ::testing::Test {
  protected:
    engine::Runtime rt;
    Audio audio;
    VehicleController* vc = nullptr;
    ParkingManager* manager = nullptr;
    std::vector<float> heard;  // everything mixed so far

    void SetUp() override {
        rt.log().set_stream(nullptr);
        json car = {
            {"name", "Car"},
            {"tag", "Player"},
            {"components", json::array({{{"type", "Rigidbody"}, {"mass", 1100}},
                                        {{"type", "BoxCollider"}, {"size", {1.8, 1.6, 4.2}}},
                                        {{"type", "VehicleController"},
                                         {"vehicleNumber", 0},
                                         {"power", 75},
                                         {"topSpeed", 160}}})}};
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
        std::vector<float> out;
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
            rt.run_frame(kDt);
            audio.update(rt);
            auto b = mixed(audio, kFrame);
            out.insert(out.end(), b.begin(), b.end());
        }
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
    rt.set_time_scale(1);
    EXPECT_GT(peak(run(0.5), kFrame * 5), 0.05f);
    // In the background everything is silent.
    audio.set_background(true);
    auto away = run(0.5);
    EXPECT_EQ(peak(away, away.size() / 2), 0);
    audio.set_background(false);
    EXPECT_GT(peak(run(0.5), kFrame * 5), 0.05f);
}

}  // namespace
