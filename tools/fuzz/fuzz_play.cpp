// A player who presses anything: the input picks one of the shipped scenes and then, byte by
// byte, what the player does in it: press whichever button, slider, toggle, list or text
// field is on the screen, tap or hold the game's keys, move and click the mouse, hold the
// on-screen pedals and let frames pass. Scenes that the buttons load are followed. Nothing a
// player can do may crash the game or the runtime under it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "sdk/Vehicles.hpp"
#include "tests/ShippedProject.hpp"
#include "tools/fuzz/FuzzSupport.hpp"

namespace {

// Frames one input may run: the heavy scenes take a while a frame under the sanitizers.
constexpr int kFrameBudget = 400;

constexpr std::array<const char*, 18> kKeys = {"Up", "Down", "Left", "Right", "Space", "Escape",
                                               "W",  "A",    "S",    "D",     "B",     "R",
                                               "Z",  "H",    "N",    "0",     "1",     "Return"};
constexpr std::array<const char*, 3> kMouseButtons = {"Left", "Right", "Middle"};

class Player {
  public:
    Player(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    // An index below n (n > 0).
    std::size_t pick(std::size_t n) {
        std::size_t v = next();
        if (n > 256) v = v << 8 | next();
        return v % n;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

template <class T>
T* any_of(engine::Runtime& rt, Player& p) {
    auto all = rt.find_components<T>();
    return all.empty() ? nullptr : all[p.pick(all.size())];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Player p(data, size);
    auto owned = shipped::runtime();
    engine::Runtime& rt = *owned;
    const auto& scenes = shipped::project().build_list;
    if (scenes.empty()) std::abort();
    std::string errors;
    if (!rt.load_scene_now(scenes[p.pick(scenes.size())], errors)) return 0;

    int frames = 0;
    auto run = [&](int n) {
        for (int i = 0; i < n && frames < kFrameBudget && !rt.app().quit_requested(); ++i, ++frames)
            rt.run_frame(0.02f);
    };
    run(1);
    while (p.more() && frames < kFrameBudget && !rt.app().quit_requested()) {
        switch (p.next() % 10) {
            case 0:
            case 1:
                if (auto* b = any_of<engine::Button>(rt, p)) b->click();
                break;
            case 2:
                if (auto* s = any_of<engine::Slider>(rt, p))
                    s->set_value(s->minValue + (s->maxValue - s->minValue) * p.next() / 255.0f);
                if (auto* t = any_of<engine::Toggle>(rt, p))
                    if (t->interactable) t->set_value(p.next() & 1);
                break;
            case 3:
                if (auto* d = any_of<engine::Dropdown>(rt, p))
                    if (!d->options.empty())
                        d->set_value(static_cast<int>(p.pick(d->options.size())));
                if (auto* f = any_of<engine::InputField>(rt, p))
                    if (f->interactable) f->text = std::string(p.next() % 24, 'a' + p.next() % 26);
                break;
            case 4: {
                const char* key = kKeys[p.pick(kKeys.size())];
                rt.input().queue_down(key);
                run(1 + p.next() % 8);
                rt.input().queue_up(key);
                break;
            }
            case 5:
                rt.input().queue_mouse_move(p.next() * 1280.0f / 255, p.next() * 720.0f / 255);
                break;
            case 6: {
                const char* button = kMouseButtons[p.pick(kMouseButtons.size())];
                rt.input().queue_mouse_down(button);
                run(1 + p.next() % 3);
                rt.input().queue_mouse_up(button);
                break;
            }
            case 7:
                rt.input().queue_wheel(static_cast<float>(static_cast<std::int8_t>(p.next())) / 32);
                break;
            case 8: {
                const std::uint8_t held = p.next();
                sdk::TouchControls t;
                t.gas = held & 1;
                t.brake = held & 2;
                t.left = held & 4;
                t.right = held & 8;
                t.handbrake = held & 16;
                t.joystickX = static_cast<std::int8_t>(p.next()) / 128.0f;
                t.joystickY = static_cast<std::int8_t>(p.next()) / 128.0f;
                sdk::Vehicles::of(rt).set_touch(t);
                break;
            }
            default:
                run(1 + p.next() % 60);
                break;
        }
        run(1);
    }
    return 0;
}
