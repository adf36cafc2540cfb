// The generated city (City.hpp) at 64, 256 and 1,000 junctions: the mean frame over one whole
// light cycle, 50 frames a second of game time, so one physics step (0.02 s) every frame; and
// the resident memory of the process holding the 1,000-junction city, loaded from a scene file
// as the game loads its scenes.
//
// Counters: frame_ms is the mean frame over the cycle, junction_us that per junction (steady
// when the cost grows in step with the city). violations counts cars that entered a junction
// against their light, entries the cars that entered at all, hits the walkers run over.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench/City.hpp"
#include "sdk/Population.hpp"
#include "traffic/NPCStats.hpp"

namespace {

constexpr float kFrame = 0.02f;

void CityLightCycle(benchmark::State& state) {
    const int junctions = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(bench::kLightCycleSeconds / kFrame);
    double total_seconds = 0;
    int cycles = 0;
    sdk::Population* population = nullptr;
    int hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<engine::Runtime>();
        std::string errors;
        if (!bench::load_city(*rt, junctions, errors)) {
            state.SkipWithError(errors.c_str());
            return;
        }
        // Every light cycle has started and the traffic is under way.
        for (int i = 0; i < 50; ++i) rt->run_frame(kFrame);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) rt->run_frame(kFrame);
        total_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++cycles;

        state.PauseTiming();
        population = &sdk::Population::of(*rt);
        state.counters["violations"] = static_cast<double>(population->violations().size());
        state.counters["entries"] = population->junction_entries;
        hits = 0;
        for (auto* npc : rt->find_components<NPCStats>(true)) hits += npc->hit;
        state.counters["hits"] = hits;
        rt.reset();
        state.ResumeTiming();
    }
    double frame_seconds = total_seconds / (static_cast<double>(cycles) * frames);
    state.counters["frame_ms"] = frame_seconds * 1e3;
    state.counters["junction_us"] = frame_seconds * 1e6 / junctions;
    state.counters["junctions"] = junctions;
}
BENCHMARK(CityLightCycle)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Run it alone in its process (bench/run.sh does): what other benchmarks left behind counts.
void CityResidentMemory(benchmark::State& state) {
    const int junctions = static_cast<int>(state.range(0));
    for (auto _ : state) {
        malloc_trim(0);
        double before = resident_mib();
        engine::Runtime rt;
        std::string errors;
        if (!bench::load_city_file(rt, junctions, errors)) {
            state.SkipWithError(errors.c_str());
            return;
        }
        for (int i = 0; i < 50; ++i) rt.run_frame(kFrame);
        state.counters["rss_mib"] = resident_mib();
        // For comparison: all the allocator still holds unused given back.
        malloc_trim(0);
        state.counters["rss_trimmed_mib"] = resident_mib();
        state.counters["rss_before_mib"] = before;
    }
}
BENCHMARK(CityResidentMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
