/*
 * Prepares the saved settings when the component is created, then answers shortcut keys and menu
 * buttons, and adds scenario commands that check the results. Creation fills the store with
 * defaults if its first-run mark is absent, then turns the stored quality into a screen size, so
 * the defaults have to come first. After that the store is the state shared with the rest of the
 * game: shortcuts and handlers write keys to it or pass requests on to the application and
 * runtime. The scenario commands at the end read the application's state back and report
 * differences as text.
 */
#include "core/MainUtility.hpp"

#include <string>
#include <vector>

#include "core/T_Money.hpp"
#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "garage/ItemType.hpp"

// The defaults go in before the resolution is applied, because apply_resolution reads
// "ResQuality". A first run therefore finds quality 3 and scale 1.0.
void MainUtility::on_create() {
    if (store().get_int("FirstRun") != 3) write_first_run_defaults();
    apply_resolution();
}

// Every key here is overwritten without looking at its old value, so running this on a save in use
// would reset the coins, levels and settings it names.
void MainUtility::write_first_run_defaults() {
    auto& s = store();
    s.set_float("ses", 1.0f);
    s.set_int("ResQuality", 3);
    s.set_float("accelSensibility", 10.0f);
    // Must stay equal to the number on_create compares with. Otherwise the defaults would be
    // written at each creation and "Coins" would fall back to startingScore every time.
    s.set_int("FirstRun", 3);
    s.set_int("CarLevelNum", 1);
    s.set_int("BusLevelNum", 1);
    s.set_int("TruckLevelNum", 1);
    s.set_int("TruckLevelNumucak", 1);
    s.set_int("TruckLevelNumsniper", 1);
    s.set_int("TruckColor0", 0);
    s.set_int("TruckColor1", 1);
    s.set_int("AmbientSound", 3);
    s.set_int("Sea", 3);
    s.set_int("Car0", 3);
    s.set_int("Bus0", 3);
    s.set_int("Truck0", 3);
    s.set_int("Coins", startingScore);
    s.set_int("LevelXP", 1);
    // The first rim, exhaust, guard, horn and roof of each of the ten vehicles come free.
    for (int v = 0; v < 10; ++v)
        for (ItemType kind :
             {ItemType::Ring, ItemType::Exhaust, ItemType::Guard, ItemType::Horn, ItemType::Roof})
            s.set_int(ownership_key(v, kind, 0), 3);
}

// Scales the stored original size by a factor chosen from the quality. With 1920 x 1080 stored and
// quality 1 the factor is 0.5, giving 960 x 540.
void MainUtility::apply_resolution() {
    float scale = 0;
    switch (store().get_int("ResQuality")) {
        case 0:
            scale = 0.3f;
            break;
        case 1:
            scale = 0.5f;
            break;
        case 2:
            scale = 0.7f;
            break;
        case 3:
            scale = 1.0f;
            break;
        default:
            // A quality outside 0 to 3 leaves the current resolution alone.
            return;
    }
    int width = store().get_int("OriginalX");
    int height = store().get_int("OriginalY");
    // Nothing records the native size, so a save without one would shrink the screen to
    // nothing; keep the current resolution instead.
    if (width <= 0 || height <= 0) return;
    // The casts drop the fraction: a width of 1365 at 0.5 is 682.5 and becomes 682.
    runtime().app().set_resolution(static_cast<int>(static_cast<float>(width) * scale),
                                   static_cast<int>(static_cast<float>(height) * scale), true);
}

// The keys are tested independently, so several can act in one frame. H comes before E, so
// pressing both clears the save first and then adds the coins to what the emptied store returns.
void MainUtility::on_frame() {
    if (input().pressed("Escape")) {
        if (auto* menu = exitMenu.get()) menu->set_active(!menu->active_self());
    }
    // This removes the "FirstRun" mark as well. The defaults are not rewritten here but the next
    // time on_create runs.
    if (input().pressed("H")) {
        store().delete_all();
        log().info("MainUtility: every saved key deleted");
    }
    // Wraps instead of overflowing: 2147483647 plus 14000 is stored as -2147469649.
    if (input().pressed("E"))
        store().set_int("Coins", T_Money::add_wrapping(store().get_int("Coins"), 14000));
}

void MainUtility::Exit() { runtime().app().quit(); }

void MainUtility::SetTrue(engine::ObjectRef target) { engine::set_active(target, true); }

void MainUtility::SetFalse(engine::ObjectRef target) { engine::set_active(target, false); }

// Flips the object's own active flag; an empty reference is ignored.
void MainUtility::ToggleObject(engine::ObjectRef target) {
    if (auto* o = target.get()) o->set_active(!o->active_self());
}

// The overlay is switched on before the load is requested, so it is already active while the scene
// loads.
void MainUtility::LoadLevel(std::string scene) {
    engine::set_active(Loading, true);
    runtime().load_scene_async(scene);
}

void MainUtility::OpenURL(std::string address) { runtime().app().open_url(address); }

// Only records the value under "StartMenu"; no scene is loaded from here.
void MainUtility::LoadSubmitPage() { store().set_int("StartMenu", 0); }

// The strings are separate from the C++ names, so renaming a member does not change the name it is
// registered under.
void MainUtility::describe(engine::Schema<MainUtility>& s) {
    s.field("Loading", &MainUtility::Loading)
        .field("exitMenu", &MainUtility::exitMenu)
        .field("startingScore", &MainUtility::startingScore)
        .handler("Exit", &MainUtility::Exit)
        .handler("SetTrue", &MainUtility::SetTrue)
        .handler("SetFalse", &MainUtility::SetFalse)
        .handler("ToggleObject", &MainUtility::ToggleObject)
        .handler("LoadLevel", &MainUtility::LoadLevel)
        .handler("OpenURL", &MainUtility::OpenURL)
        .handler("LoadSubmitPage", &MainUtility::LoadSubmitPage);
}

CURBSIDE_COMPONENT(MainUtility)

// Scenario commands for the application state these handlers and the resolution step change:
//   timescale VALUE                 sets the global time scale (a paused game is 0)
//   expect resolution W H           the screen resolution last set
//   expect quit true|false          whether quitting was asked for
//   expect url "ADDRESS"|none       the address last handed to the browser
//   expect enabled PATH TYPE true|false   whether the object's first TYPE component is enabled
namespace {

using Args = std::vector<std::string>;

// Like the other commands below, returns an empty string for success and a message for failure.
std::string set_timescale(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 1) return "usage: timescale VALUE";
    try {
        // std::stof throws for text that is no number and for one out of range, and both end in
        // the usage message. It stops at the first character it can't use, so "2x" counts as 2.
        r.runtime().set_time_scale(std::stof(a[0]));
    } catch (const std::exception&) {
        return "usage: timescale VALUE (a number, found \"" + a[0] + "\")";
    }
    return {};
}

// The sizes are compared as text, so "0800" does not match a height of 800.
std::string expect_resolution(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 2) return "usage: expect resolution W H";
    const auto& app = r.runtime().app();
    std::string found =
        std::to_string(app.screen_width) + " x " + std::to_string(app.screen_height);
    if (found == a[0] + " x " + a[1]) return {};
    return "expected resolution " + a[0] + " x " + a[1] + ", found " + found;
}

// Any word but true or false is refused first, so below a word that is not "true" can be taken as
// false.
std::string expect_quit(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 1 || (a[0] != "true" && a[0] != "false"))
        return "usage: expect quit true|false";
    bool asked = r.runtime().app().quit_requested();
    if (asked == (a[0] == "true")) return {};
    return std::string("expected quit ") + (a[0] == "true" ? "asked for" : "not asked for") +
           ", found " + (asked ? "asked for" : "not asked for");
}

// Only the latest address counts, however many were opened before it. Addresses are quoted and the
// bare word none is not, so the two can't be confused in the comparison.
std::string expect_url(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 1) return "usage: expect url \"ADDRESS\"|none";
    const auto& opened = r.runtime().app().opened_urls();
    std::string found = opened.empty() ? "none" : "\"" + opened.back() + "\"";
    std::string wanted = a[0] == "none" ? "none" : "\"" + a[0] + "\"";
    if (found == wanted) return {};
    return "expected url " + wanted + " opened last, found " + found;
}

// The first component whose type name matches decides the result, and later ones of that type are
// not looked at. A missing component fails the check for false as well as for true.
std::string expect_enabled(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 3 || (a[2] != "true" && a[2] != "false"))
        return "usage: expect enabled PATH TYPE true|false";
    std::string why;
    auto* object = r.resolve(a[0], why);
    if (!object) return "expected " + a[1] + " on \"" + a[0] + "\", found " + why;
    for (const auto& c : object->components()) {
        if (c->type().name != a[1]) continue;
        bool on = c->enabled();
        if (on == (a[2] == "true")) return {};
        return "expected " + a[1] + " of \"" + a[0] + "\" " +
               (a[2] == "true" ? "enabled" : "disabled") + ", found " +
               (on ? "enabled" : "disabled");
    }
    return "expected " + a[1] + " on \"" + a[0] + "\", found none";
}

// A command's arguments start after its full registered name, so "expect quit true" reaches
// expect_quit with one argument.
void app_commands(engine::ScenarioRunner& runner) {
    runner.add_command("timescale", set_timescale);
    runner.add_command("expect resolution", expect_resolution, true);
    runner.add_command("expect quit", expect_quit, true);
    runner.add_command("expect url", expect_url, true);
    runner.add_command("expect enabled", expect_enabled, true);
}

// The constant exists for its initialiser, which registers the commands during static
// initialisation without a call from elsewhere.
const bool app_commands_registered =
    engine::register_extension({"app-checks", nullptr, app_commands});

}  // namespace
