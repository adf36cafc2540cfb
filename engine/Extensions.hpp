// Pieces that plug into every runtime the executable makes: the outside services and their
// test doubles, and the scenario commands that drive those doubles. Each registers itself
// from a static initialiser in its own .cpp:
//
//   static const bool reg = engine::register_extension({"ads", install_ads, ads_commands});
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Runtime;
class ScenarioRunner;

enum class RunMode {
    Game,      // the shipped services
    Scenario,  // scriptable test doubles
};

struct Extension {
    std::string name;
    // Sets the runtime's services for the mode.
    std::function<void(Runtime&, RunMode)> install;
    // Adds scenario commands (called after install, in Scenario mode).
    std::function<void(ScenarioRunner&)> commands;
};

bool register_extension(Extension e);
const std::vector<Extension>& extensions();
// Installs every extension into the runtime.
void install_extensions(Runtime& rt, RunMode mode);
void add_extension_commands(ScenarioRunner& runner);

}  // namespace engine
