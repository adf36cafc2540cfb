// The vehicle package in the executable: the shipped package in the game, the recording
// double in scenarios, and the scenario commands that drive the on-screen controls and read
// the vehicles:
//
//   vehicles touch gas|brake|left|right|handbrake down|up
//   vehicles touch tilt|wheel|joystickX|joystickY VALUE
//   expect vehicles controller N          the on-screen control type
//   expect vehicles behavior N            the behaviour preset
//   expect vehicles call "TEXT"           the package was asked that ("SetBehavior 2")
//   expect value PATH COMPONENT.FIELD OP NUMBER   a number field compares so (== != < <= > >=)
//   expect slip PATH WHEEL OP NUMBER      the sideways slip of a VehicleController's wheel 0..3
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/VehicleController.hpp"
#include "sdk/Vehicles.hpp"

namespace {

using Args = std::vector<std::string>;

// Accepts the text only if stof consumes all of it: "3x" parses as 3 but uses one character of
// two, so it fails. Empty or out-of-range text makes stof throw, which also ends as false. After a
// false result out may already hold the parsed prefix, so callers must not use it.
bool number(const std::string& s, float& out) {
    try {
        std::size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// Equality allows for float rounding, with a tolerance relative to b but never below 1e-4: against
// 100 it is 0.01, against 0.5 it is 0.0001. The ordering operators are exact. ok tells an unknown
// operator apart from a comparison that is merely false.
bool compare(float a, const std::string& op, float b, bool& ok) {
    ok = true;
    if (op == "==") return std::fabs(a - b) <= 1e-4f * std::max(1.f, std::fabs(b));
    if (op == "!=") return std::fabs(a - b) > 1e-4f * std::max(1.f, std::fabs(b));
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    ok = false;
    return false;
}

// Null when the runtime's package is not the recording double, so callers have to check before
// reading calls.
sdk::ScriptedVehicles* double_of(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedVehicles*>(&sdk::Vehicles::of(r.runtime()));
}

// Changes one control in a copy of the current touch state and writes the whole copy back, so
// controls set by earlier commands stay held. Error returns come before set_touch and leave the
// state as it was. An empty string means success, as in the other commands here.
std::string touch_command(engine::ScenarioRunner& r, const Args& a) {
    const std::string usage =
        "usage: vehicles touch gas|brake|left|right|handbrake down|up, or vehicles touch "
        "tilt|wheel|joystickX|joystickY VALUE";
    if (a.size() != 3 || a[0] != "touch") return usage;
    sdk::Vehicles& v = sdk::Vehicles::of(r.runtime());
    sdk::TouchControls t = v.touch();
    const std::string& what = a[1];
    if (what == "gas" || what == "brake" || what == "left" || what == "right" ||
        what == "handbrake") {
        if (a[2] != "down" && a[2] != "up") return usage;
        bool down = a[2] == "down";
        // Refers into the local copy t. The enclosing test admits just five names, so the last
        // branch can only be the handbrake.
        bool& b = what == "gas"     ? t.gas
                  : what == "brake" ? t.brake
                  : what == "left"  ? t.left
                  : what == "right" ? t.right
                                    : t.handbrake;
        b = down;
    } else {
        float value = 0;
        // No range check here: a wheel value of 3 is stored as 3, and player_input clamps it to 1
        // when it steers.
        if (!number(a[2], value)) return "bad number \"" + a[2] + "\"";
        if (what == "tilt")
            t.tilt = value;
        else if (what == "wheel")
            t.wheel = value;
        else if (what == "joystickX")
            t.joystickX = value;
        else if (what == "joystickY")
            t.joystickY = value;
        else
            return usage;
    }
    v.set_touch(t);
    return {};
}

std::string expect_vehicles(engine::ScenarioRunner& r, const Args& a) {
    const std::string usage = "usage: expect vehicles controller N | behavior N | call \"TEXT\"";
    if (a.size() != 2) return usage;
    sdk::Vehicles& v = sdk::Vehicles::of(r.runtime());
    if (a[0] == "call") {
        auto* d = double_of(r);
        if (!d) return "expected the scripted vehicle package, found the shipped one";
        // One exact match anywhere in the record is enough; neither the order nor the number of
        // calls is checked.
        for (const auto& c : d->calls)
            if (c == a[1]) return {};
        std::string seen;
        for (const auto& c : d->calls) seen += (seen.empty() ? "" : ", ") + c;
        return "expected vehicles call \"" + a[1] + "\", found " +
               (seen.empty() ? std::string("none") : "[" + seen + "]");
    }
    int found = 0;
    if (a[0] == "controller")
        found = static_cast<int>(v.mobile_controller());
    else if (a[0] == "behavior")
        found = v.behavior();
    else
        return usage;
    // Compared as text, so "2" matches index 2 while "2.0" does not.
    if (a[1] == std::to_string(found)) return {};
    return "expected vehicles " + a[0] + " " + a[1] + ", found " + std::to_string(found);
}

// Finds the field by name through the component's registered type, so a field can be checked here
// only if its type describes it. The value travels as text and is parsed back into a float before
// comparing.
std::string expect_value(engine::ScenarioRunner& r, const Args& a) {
    const std::string usage = "usage: expect value PATH COMPONENT.FIELD OP NUMBER";
    if (a.size() != 4) return usage;
    float want = 0;
    if (!number(a[3], want)) return usage;
    auto dot = a[1].find('.');
    if (dot == std::string::npos) return usage;
    std::string type = a[1].substr(0, dot), field = a[1].substr(dot + 1);
    std::string why;
    engine::SceneObject* o = r.resolve(a[0], why);
    if (!o) return "expected " + a[1] + " of \"" + a[0] + "\", found " + why;
    for (const auto& c : o->components()) {
        // The first component with this type name decides the result: the loop body returns
        // whether or not the field is found, so a second one of the same type is not looked at.
        if (c->type().name != type) continue;
        for (const auto& f : c->type().fields) {
            if (f.name != field) continue;
            std::string text = f.text(*c);
            float found = 0;
            // Booleans are compared as numbers, so `VehicleController.isSliding == 1` checks for
            // true.
            if (text == "true") text = "1";
            if (text == "false") text = "0";
            if (!number(text, found)) return "expected a number in " + a[1] + ", found " + text;
            bool ok = false;
            bool pass = compare(found, a[2], want, ok);
            // The operator is judged only after the object, component and field were found, so a
            // mistyped one shows up last.
            if (!ok) return usage;
            if (pass) return {};
            return "expected " + a[1] + " " + a[2] + " " + a[3] + ", found " + text;
        }
        return "expected field " + field + " on " + type + ", found none";
    }
    return "expected " + type + " on \"" + a[0] + "\", found none";
}

std::string expect_slip(engine::ScenarioRunner& r, const Args& a) {
    const std::string usage = "usage: expect slip PATH WHEEL OP NUMBER";
    float wheel = 0, want = 0;
    if (a.size() != 4 || !number(a[1], wheel) || !number(a[3], want)) return usage;
    std::string why;
    engine::SceneObject* o = r.resolve(a[0], why);
    if (!o) return "expected a vehicle at \"" + a[0] + "\", found " + why;
    auto* vc = o->get<VehicleController>();
    if (!vc) return "expected a VehicleController on \"" + a[0] + "\", found none";
    float found = vc->wheel_slip(static_cast<int>(wheel));
    bool ok = false;
    // Compares the size of the slip, so sliding to either side counts: -0.3 passes "> 0.25". The
    // failure message keeps the sign to show the direction.
    bool pass = compare(std::fabs(found), a[2], want, ok);
    if (!ok) return usage;
    if (pass) return {};
    return "expected slip of wheel " + a[1] + " " + a[2] + " " + a[3] + ", found " +
           std::to_string(found);
}

// Installing a package here means Vehicles::of finds it and does not create its own plain one.
// Every mode other than Game gets the recorder, which the "call" check depends on.
void install(engine::Runtime& rt, engine::RunMode mode) {
    if (mode == engine::RunMode::Game)
        rt.set_service<sdk::Vehicles>(std::make_shared<sdk::VehiclePackage>());
    else
        rt.set_service<sdk::Vehicles>(std::make_shared<sdk::ScriptedVehicles>());
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("vehicles", touch_command);
    runner.add_command("expect vehicles", expect_vehicles, true);
    runner.add_command("expect value", expect_value, true);
    runner.add_command("expect slip", expect_slip, true);
}

// Initializing this constant is what registers the extension; its value is not read, hence
// maybe_unused. The object file has to be linked into the program for that to happen, even though
// nothing refers to it by name.
[[maybe_unused]] const bool registered =
    engine::register_extension({"vehicles", install, commands});

}  // namespace
