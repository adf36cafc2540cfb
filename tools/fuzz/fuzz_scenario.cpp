// Feeds one input to the scenario runner as a scenario file, over a fixed small scene (the
// parking test level, as "small.json" beside the file) with the shipped project behind it.
// Bad lines must end in error lines; no command may crash the runner or the game under it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "tests/ShippedProject.hpp"
#include "tools/fuzz/FuzzSupport.hpp"

namespace {

// Frames one input may run: a `wait` or `frame` of hours would only time the fuzzer out.
constexpr int kFrameBudget = 3000;
struct BudgetSpent {};

const fuzz::fs::path& folder() {
    static const fuzz::fs::path f = [] {
        auto p = fuzz::scratch() / "scenario";
        fuzz::fs::create_directories(p);
        fuzz::fs::copy_file(fuzz::source_data() / "tests/scenarios/parking/parking.json",
                            p / "small.json");
        return p;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = folder() / "fuzz.scn";
    fuzz::write_file(file, data, size);

    auto owned = shipped::runtime();
    engine::Runtime& rt = *owned;
    std::string errors;
    if (!rt.load_scene_file_now((folder() / "small.json").string(), "small", errors)) std::abort();

    std::ostringstream out;
    engine::ScenarioRunner runner(rt, out);
    engine::add_extension_commands(runner);
    int frames = 0;
    runner.on_frame([&frames](float) {
        if (++frames > kFrameBudget) throw BudgetSpent{};
    });
    try {
        runner.run_file(file.string());
    } catch (const BudgetSpent&) {
    }
    return 0;
}
