/*
 * Keeps one process-wide list of extensions and runs their install and command hooks in
 * registration order, skipping empty ones.
 */
#include "engine/Extensions.hpp"

namespace engine {

namespace {
std::vector<Extension>& list() {
    // Built on first use, so static initialisers elsewhere can register in any order.
    static std::vector<Extension> l;
    return l;
}
}  // namespace

bool register_extension(Extension e) {
    list().push_back(std::move(e));
    return true;
}

const std::vector<Extension>& extensions() { return list(); }

void install_extensions(Runtime& rt, RunMode mode) {
    for (const auto& e : list())
        if (e.install) e.install(rt, mode);
}

void add_extension_commands(ScenarioRunner& runner) {
    for (const auto& e : list())
        if (e.commands) e.commands(runner);
}

}  // namespace engine
