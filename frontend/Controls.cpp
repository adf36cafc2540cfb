/*
 * Lays out the on-screen driving and flight controls, turns a pointer's press, drag and release
 * into control values, and writes and reads the text lines that carry those values to the game.
 * driving_controls derives the boxes from the scene at each call, and TouchPad works from a copy
 * of the one it was pressed on. Call changes before a frame: it returns lines for what differs
 * from the values last sent. Writers and parsers must keep the same field order, since the numbers
 * carry no names.
 */
#include "frontend/Controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Input.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "sdk/VehicleController.hpp"

namespace frontend {

namespace {

// Finiteness is tested before clamping because std::clamp passes a NaN through, and sscanf's %f
// accepts "nan" and "inf". Those become 0, the centred position.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f; }

// A plane's controls where a car's are: the stick in the lower left corner (steering), the
// throttle lever in the lower right (the pedals), both above the banner's strip. The lever
// shows the plane's throttle, wherever the keys or the lever put it.
std::vector<ControlBox> flight_controls(engine::Runtime& rt, const PlaneController& plane,
                                        engine::UiRect cv) {
    const sdk::FlightTouch& t = sdk::flight_touch(rt);
    float m = 28, stick = 190, lever_w = 100, lever_h = 250, bottom = cv.h - 112;
    ControlBox lever{
        "Throttle", ControlBox::Lever, {cv.w - m - lever_w, bottom - lever_h, lever_w, lever_h}};
    lever.y = t.lever >= 0 ? t.lever : plane.state().throttle;
    return {{"FlightStick",
             ControlBox::Stick,
             {m, bottom - stick, stick, stick},
             t.bank != 0 || t.climb != 0,
             t.bank,
             t.climb},
            lever};
}

}  // namespace

// The order of the boxes counts: TouchPad::press takes the first one containing the point. A plane
// that can't be flown now gives an empty list and does not fall back to a car's pedals.
std::vector<ControlBox> driving_controls(engine::Runtime& rt, engine::UiRect cv) {
    std::vector<ControlBox> c;
    engine::SceneObject* car = rt.find_with_tag("Player");
    if (auto* plane = car ? car->get<PlaneController>() : nullptr) {
        if (!plane->is_active_and_enabled() || !plane->canControl || plane->crashed) return c;
        return flight_controls(rt, *plane, cv);
    }
    auto* controller = car ? car->get<VehicleController>() : nullptr;
    if (!controller || !controller->is_active_and_enabled() || !controller->canControl) return c;
    // A showroom (the garage's vehicle on its own) is not for driving: there must be something
    // solid besides the vehicle.
    bool world = false;
    for (auto* b : rt.find_components<engine::Collider>()) {
        if (b->is_trigger()) continue;
        // Climbs from the collider's object to the root. Meeting the player's object on the way
        // means the collider is part of it; running out of parents means it belongs to something
        // else.
        const engine::SceneObject* o = &b->object();
        while (o && o != car) o = o->parent();
        if (!o) world = true;
    }
    if (!world) return c;
    sdk::Vehicles& pkg = sdk::Vehicles::of(rt);
    const sdk::TouchControls& t = pkg.touch();
    // Above the banner's strip at the bottom, in the lower corners.
    float s = 104, m = 28, bottom = cv.h - 112 - s;
    c.push_back({"Gas", ControlBox::Button, {cv.w - s - m, bottom, s, s}, t.gas});
    c.push_back({"Brake", ControlBox::Button, {cv.w - 2 * s - m - 16, bottom, s, s}, t.brake});
    c.push_back({"Handbrake",
                 ControlBox::Button,
                 {cv.w - 2 * s - m - 16, bottom - 76, 2 * s + 16, 60},
                 t.handbrake});
    // The horn beside the handbrake, held down as long as the horn key is.
    constexpr float horn = 84;
    c.push_back({"Horn",
                 ControlBox::Button,
                 {cv.w - 2 * s - m - 32 - horn, bottom - 76 + (60 - horn) / 2, horn, horn},
                 rt.input().held(kHornKey)});
    switch (pkg.mobile_controller()) {
        case sdk::ControlType::Buttons:
            c.push_back({"Left", ControlBox::Button, {m, bottom, s, s}, t.left});
            c.push_back({"Right", ControlBox::Button, {m + s + 16, bottom, s, s}, t.right});
            break;
        case sdk::ControlType::Tilt:
            c.push_back({"Tilt",
                         ControlBox::Tilt,
                         {m, bottom + s / 2 - 30, 2 * s + 16, 60},
                         t.tilt != 0,
                         t.tilt});
            break;
        case sdk::ControlType::SteeringWheel:
            c.push_back({"Wheel",
                         ControlBox::Wheel,
                         {m, bottom - 60, s + 60, s + 60},
                         t.wheel != 0,
                         t.wheel});
            break;
        case sdk::ControlType::Joystick:
            c.push_back({"Stick",
                         ControlBox::Stick,
                         {m, bottom - 60, s + 60, s + 60},
                         t.joystickX != 0 || t.joystickY != 0,
                         t.joystickX,
                         t.joystickY});
            break;
    }
    return c;
}

bool TouchPad::press(engine::Runtime& rt, engine::UiRect canvas, float x, float y) {
    for (const auto& c : driving_controls(rt, canvas)) {
        if (!c.rect.contains(x, y)) continue;
        // A copy, since the list is rebuilt at each call: drag and release keep to the geometry
        // and name the press found, even if the controls shown change meanwhile.
        held_ = c;
        holding_ = true;
        grab_ = 0;
        if (c.kind == ControlBox::Lever) {
            // Taken by its handle, the lever does not jump: it moves as far as the pointer.
            float handle = c.rect.w / 2;
            // The inverse of the lever formula in apply. For a box at y 358, 100 by 250, the
            // handle is 50 and its middle travels 200; at setting 0.5 the middle lies at 358 + 250
            // - 25 - 100 = 483.
            float centre = c.rect.y + c.rect.h - handle / 2 - c.y * (c.rect.h - handle);
            // Taken at 490, grab_ becomes 7 and apply gives back 0.5. A press off the handle
            // leaves grab_ at 0, so the lever goes to the pointer.
            if (std::abs(y - centre) <= handle / 2) grab_ = y - centre;
        }
        if (c.name == "Gas") state_.gas = true;
        if (c.name == "Brake") state_.brake = true;
        if (c.name == "Left") state_.left = true;
        if (c.name == "Right") state_.right = true;
        if (c.name == "Handbrake") state_.handbrake = true;
        if (c.name == "Horn") horn_ = true;
        apply(x, y);
        return true;
    }
    return false;
}

void TouchPad::apply(float x, float y) {
    if (!holding_) return;
    const engine::UiRect& r = held_.rect;
    // Distance from the box's middle as a share of half its size, held at the limits outside the
    // box. For a box from x 28, 164 wide, the middle is 110, and x 151 gives 41 / 82 = 0.5.
    float dx = std::clamp((x - (r.x + r.w / 2)) / (r.w / 2), -1.f, 1.f);
    float dy = std::clamp((y - (r.y + r.h / 2)) / (r.h / 2), -1.f, 1.f);
    if (held_.kind == ControlBox::Wheel) state_.wheel = dx;
    if (held_.kind == ControlBox::Tilt) state_.tilt = dx;
    if (held_.kind == ControlBox::Stick && held_.name == "FlightStick") {
        stick_.bank = dx;
        stick_.climb = -dy;  // up the screen climbs, as W does
    } else if (held_.kind == ControlBox::Stick) {
        state_.joystickX = dx;
        state_.joystickY = -dy;  // up the screen is gas
    }
    if (held_.kind == ControlBox::Lever) {
        // The handle's middle travels from idle at the bottom to full power at the top.
        float handle = r.w / 2;
        lever_ = std::clamp((r.y + r.h - handle / 2 - (y - grab_)) / (r.h - handle), 0.f, 1.f);
    }
}

void TouchPad::drag(float x, float y) { apply(x, y); }

// Does nothing when no control is held, so it may be called for a button released anywhere. Tilt
// and throttle aren't reset here: keys brings the tilt back to level, and the throttle stays where
// it was put.
void TouchPad::release() {
    if (!holding_) return;
    holding_ = false;
    const std::string& n = held_.name;
    if (n == "Gas") state_.gas = false;
    if (n == "Brake") state_.brake = false;
    if (n == "Left") state_.left = false;
    if (n == "Right") state_.right = false;
    if (n == "Handbrake") state_.handbrake = false;
    if (n == "Horn") horn_ = false;
    if (n == "Wheel") state_.wheel = 0;  // the wheel springs back
    if (n == "Stick") state_.joystickX = state_.joystickY = 0;
    if (n == "FlightStick") stick_.bank = stick_.climb = 0;  // the stick centres itself
}

// Values returned here are marked as sent, so a second call without a change returns nothing. The
// caller must pass on all the lines it gets.
std::vector<std::string> TouchPad::changes() {
    std::vector<std::string> out;
    if (!same_touch(state_, sent_)) {
        sent_ = state_;
        out.push_back(touch_event(state_));
    }
    if (lever_ >= 0 || stick_.bank != stick_sent_.bank || stick_.climb != stick_sent_.climb) {
        stick_sent_ = stick_;
        sdk::FlightTouch line = stick_;
        line.lever = lever_;
        // Makes the setting a one-time order: later stick lines carry -1 and don't hold the
        // throttle against the keys.
        lever_ = -1;
        out.push_back(flight_event(line));
    }
    if (horn_ != horn_sent_) {
        horn_sent_ = horn_;
        out.push_back(std::string("key\t") + (horn_ ? "down" : "up") + "\t" + kHornKey);
    }
    return out;
}

void TouchPad::keys(engine::Runtime& rt, float dt) {
    if (sdk::Vehicles::of(rt).mobile_controller() != sdk::ControlType::Tilt) return;
    if (holding_ && held_.kind == ControlBox::Tilt) return;
    const engine::Input& in = rt.input();
    float want = (in.held("E") ? 1.f : 0.f) - (in.held("Q") ? 1.f : 0.f);
    // A full lean takes 0.4 seconds. At 60 frames a second a step is about 0.042, and min and max
    // below stop exactly at the wanted value instead of swinging past.
    float step = 2.5f * dt;
    if (want == 0 && std::abs(state_.tilt) < step)
        state_.tilt = 0;
    else if (state_.tilt < want)
        state_.tilt = std::min(want, state_.tilt + step);
    else if (state_.tilt > want)
        state_.tilt = std::max(want, state_.tilt - step);
}

// Nine significant digits let a float read back unchanged, so a replay gets the same values. Only
// the first separator is a tab, because apply_event splits at tabs and expects the numbers as one
// field.
std::string touch_event(const sdk::TouchControls& t) {
    char b[160];
    std::snprintf(b, sizeof b, "touch\t%d %d %d %d %d %.9g %.9g %.9g %.9g", t.gas, t.brake, t.left,
                  t.right, t.handbrake, t.tilt, t.wheel, t.joystickX, t.joystickY);
    return b;
}

// f holds the numbers without the leading word. Unless all nine are read, t is left as it was.
bool parse_touch(const std::string& f, sdk::TouchControls& t) {
    int g, b, l, r, h;
    float tilt, wheel, jx, jy;
    if (std::sscanf(f.c_str(), "%d %d %d %d %d %f %f %f %f", &g, &b, &l, &r, &h, &tilt, &wheel, &jx,
                    &jy) != 9)
        return false;
    t = {g != 0, b != 0, l != 0, r != 0, h != 0, unit(tilt), unit(wheel), unit(jx), unit(jy)};
    return true;
}

// Compares exactly, so the smallest movement counts. A field added to TouchControls has to be
// compared here too, or changes won't send it when it alone moves.
bool same_touch(const sdk::TouchControls& a, const sdk::TouchControls& b) {
    return a.gas == b.gas && a.brake == b.brake && a.left == b.left && a.right == b.right &&
           a.handbrake == b.handbrake && a.tilt == b.tilt && a.wheel == b.wheel &&
           a.joystickX == b.joystickX && a.joystickY == b.joystickY;
}

std::string flight_event(const sdk::FlightTouch& t) {
    char b[96];
    std::snprintf(b, sizeof b, "flight\t%.9g %.9g %.9g", t.lever, t.bank, t.climb);
    return b;
}

// "1.4 0.5 0" gives full throttle, 1, with a bank of 0.5; "-1 0.5 0" gives the bank alone. With
// fewer than three numbers t stays untouched.
bool parse_flight(const std::string& f, sdk::FlightTouch& t) {
    float lever, bank, climb;
    if (std::sscanf(f.c_str(), "%f %f %f", &lever, &bank, &climb) != 3) return false;
    // A lever below idle, or not a number, sets nothing.
    t = {std::isfinite(lever) && lever >= 0 ? std::min(lever, 1.f) : -1.f, unit(bank), unit(climb)};
    return true;
}

void apply_flight(const sdk::FlightTouch& line, sdk::FlightTouch& controls) {
    controls.bank = line.bank;
    controls.climb = line.climb;
    if (line.lever >= 0) controls.lever = line.lever;
}

}  // namespace frontend
