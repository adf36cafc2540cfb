// The on-screen controls in scenarios, pressed the way the window presses them: a point on a
// control goes to the window's TouchPad, and what the controls then hold reaches the game as
// the window's recorded lines do.
//
//   controls press NAME [U V]   the pointer goes down on control NAME ("Throttle",
//                               "FlightStick", "Gas", ...) at (U, V) of its box: -1..1 across,
//                               -1..1 up, 0 0 (the default) its middle
//   controls drag U V           the pointer, still down, moves to (U, V) of the held control
//   controls release            the pointer goes up
//   expect controls NAME... | none   the controls shown, in their order
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Input.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "frontend/Controls.hpp"
#include "frontend/Frontend.hpp"

namespace frontend {

namespace {

using Args = std::vector<std::string>;

bool number(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && !*end && std::isfinite(out);
}

engine::UiRect canvas_of(engine::Runtime& rt) {
    return {0, 0, rt.input().screen_width(), rt.input().screen_height()};
}

std::string shown(const std::vector<ControlBox>& controls) {
    std::string names;
    for (const auto& c : controls) names += (names.empty() ? "" : " ") + c.name;
    return names.empty() ? "none" : names;
}

struct Pointer {
    TouchPad pad;
    engine::UiRect held;  // the box of the control the pointer went down on
    bool down = false;

    // Hands what the controls now hold to the game, as the window does before a frame.
    void send(engine::Runtime& rt) {
        for (const auto& e : pad.changes()) apply_event(rt, e);
    }

    std::string command(engine::ScenarioRunner& r, const Args& a) {
        const std::string usage =
            "usage: controls press NAME [U V] | controls drag U V | controls release";
        engine::Runtime& rt = r.runtime();
        float u = 0, v = 0;
        if (a.size() == 1 && a[0] == "release") {
            pad.release();
            down = false;
            send(rt);
            return {};
        }
        if (a.size() == 3 && a[0] == "drag") {
            if (!number(a[1], u) || !number(a[2], v)) return usage;
            if (!down) return "controls drag: the pointer is not down on a control";
            pad.drag(held.x + held.w / 2 * (1 + u), held.y + held.h / 2 * (1 - v));
            send(rt);
            return {};
        }
        if (a.empty() || a[0] != "press" || (a.size() != 2 && a.size() != 4)) return usage;
        if (a.size() == 4 && (!number(a[2], u) || !number(a[3], v))) return usage;
        const engine::UiRect canvas = canvas_of(rt);
        const std::vector<ControlBox> controls = driving_controls(rt, canvas);
        for (const auto& c : controls) {
            if (c.name != a[1]) continue;
            const float x = c.rect.x + c.rect.w / 2 * (1 + u);
            const float y = c.rect.y + c.rect.h / 2 * (1 - v);
            if (!pad.press(rt, canvas, x, y))
                return "controls press: nothing to press at " + std::to_string(x) + " " +
                       std::to_string(y);
            held = c.rect;
            down = true;
            send(rt);
            return {};
        }
        return "controls press: no control \"" + a[1] + "\" shown (shown: " + shown(controls) + ")";
    }
};

std::string expect_controls(engine::ScenarioRunner& r, const Args& a) {
    if (a.empty()) return "usage: expect controls NAME... | none";
    std::string want;
    for (const auto& n : a) want += (want.empty() ? "" : " ") + n;
    const std::string found = shown(driving_controls(r.runtime(), canvas_of(r.runtime())));
    if (found == want) return {};
    return "expected controls " + want + ", found " + found;
}

void commands(engine::ScenarioRunner& runner) {
    auto pointer = std::make_shared<Pointer>();
    runner.add_command("controls", [pointer](engine::ScenarioRunner& r, const Args& a) {
        return pointer->command(r, a);
    });
    runner.add_command("expect controls", expect_controls, true);
}

[[maybe_unused]] const bool registered =
    engine::register_extension({"controls", [](engine::Runtime&, engine::RunMode) {}, commands});

}  // namespace

}  // namespace frontend
