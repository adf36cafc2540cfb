#include "menus/ayar.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/Vehicles.hpp"

void ayar::on_start() {
    // Shown, not applied: the saved value only puts the slider back where the player left it.
    // Written straight to the slider so showing it does not save it again.
    if (auto* slider = volum.get())
        slider->value = std::clamp(store().get_float("ses"), slider->minValue, slider->maxValue);
}

void ayar::low() { runtime().app().quality_level = 0; }

void ayar::med() { runtime().app().quality_level = 1; }

void ayar::high() { runtime().app().quality_level = 2; }

void ayar::ses() {
    if (auto* slider = volum.get()) store().set_float("ses", slider->value);
}

void ayar::SetMobileController(int index) {
    if (index < 0 || index > 3) return;
    sdk::Vehicles::of(runtime()).set_mobile_controller(index);
}

void ayar::delte() { store().delete_all(); }

void ayar::describe(engine::Schema<ayar>& s) {
    s.field("volum", &ayar::volum)
        .handler("low", &ayar::low)
        .handler("med", &ayar::med)
        .handler("high", &ayar::high)
        .handler("ses", &ayar::ses)
        .handler("SetMobileController", &ayar::SetMobileController)
        .handler("delte", &ayar::delte);
}
CURBSIDE_COMPONENT(ayar)

// Scenario commands for the settings that live outside the store:
//   expect quality N             the engine's graphics quality level
//   expect listener volume V     the global listener volume (0 muted, 1 full)
namespace {

using Args = std::vector<std::string>;

std::string expect_quality(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 1) return "usage: expect quality N";
    std::string found = std::to_string(r.runtime().app().quality_level);
    if (found == a[0]) return {};
    return "expected quality " + a[0] + ", found " + found;
}

std::string expect_listener_volume(engine::ScenarioRunner& r, const Args& a) {
    if (a.size() != 2 || a[0] != "volume") return "usage: expect listener volume V";
    float want = 0;
    try {
        want = std::stof(a[1]);
    } catch (const std::exception&) {
        return "usage: expect listener volume V (a number, found \"" + a[1] + "\")";
    }
    float found = r.runtime().app().listener_volume;
    if (std::fabs(found - want) <= 1e-4f) return {};
    return "expected listener volume " + a[1] + ", found " + engine::number_text(found);
}

void settings_commands(engine::ScenarioRunner& runner) {
    runner.add_command("expect quality", expect_quality, true);
    runner.add_command("expect listener", expect_listener_volume, true);
}

const bool settings_commands_registered =
    engine::register_extension({"settings-checks", nullptr, settings_commands});

}  // namespace
