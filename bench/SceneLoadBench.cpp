// The largest shipped scene ("gorev", every car level in one file) read from disk, parsed,
// checked and built, its components created and enabled. The scene it replaces is unloaded
// outside the timing. load_ms is the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"

namespace {

void SceneLoadGorev(benchmark::State& state) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    engine::install_extensions(rt, engine::RunMode::Scenario);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    if (!rt.load_project()) {
        state.SkipWithError("cannot read the project");
        return;
    }
    const engine::json empty = {{"objects", engine::json::array()}};
    std::vector<double> loads;
    std::string errors;
    for (auto _ : state) {
        state.PauseTiming();
        rt.load_scene_json_now(empty, "empty", errors);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!rt.load_scene_now("gorev", errors)) {
            state.SkipWithError(errors.c_str());
            return;
        }
        loads.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(loads.begin(), loads.begin() + loads.size() / 2, loads.end());
    state.counters["load_ms"] = loads[loads.size() / 2];
}
BENCHMARK(SceneLoadGorev)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
