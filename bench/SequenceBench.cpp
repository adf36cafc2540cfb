// Timed sequences with 1k to 1M pending: what a start, a resume and a frame in which none is
// ready cost. The pending sequences wait in seconds with their ends spread out, as a city's
// light cycles and walkers do.
//
//   SequenceStart      starts sequences (each runs to its first wait) among n pending,
//                      all waiting up to 100 s, or (far:1) days; start_ns per start, the
//                      coroutine's own allocation included
//   SequenceResume     frames in which about 1,000 of the n pending waits end and wait
//                      again; resume_ns per resumed sequence, the resume pass included
//   SequenceIdleFrame  a whole runtime frame with n pending and none ready; frame_ns
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scheduler.hpp"
#include "engine/Time.hpp"

namespace {

constexpr double kFrame = 0.02;

std::uint64_t resumed = 0;

engine::Sequence wait_then_repeat(double first, double period) {
    co_await engine::seconds(first);
    for (;;) {
        ++resumed;
        co_await engine::seconds(period);
    }
}

engine::Sequence wait_once(double seconds) { co_await engine::seconds(seconds); }

// A scheduler of its own and the clock it reads.
struct Sequences {
    engine::Time time;
    engine::Log log;
    engine::Scheduler scheduler{time, log};
    // Owners are only keys to the scheduler; a component has several sequences at once.
    std::vector<std::unique_ptr<engine::Component>> owners;
    std::mt19937 random{14};

    Sequences() {
        log.set_stream(nullptr);
        for (int i = 0; i < 1000; ++i) owners.push_back(std::make_unique<engine::Component>());
    }
    engine::Component* owner(std::size_t i) { return owners[i % owners.size()].get(); }
    void frame() {
        time.delta = static_cast<float>(kFrame);
        time.time += kFrame;
        time.unscaled_time += kFrame;
        ++time.frame;
        scheduler.resume_ready();
        scheduler.resume_end_of_frame();
    }
};

void SequenceStart(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Sequences s;
    // Waits of up to 100 s, as the game's are; far ones (days away) wait in a heap of their own.
    const bool far_off = state.range(1) == 1;
    std::uniform_real_distribution<double> far(far_off ? 1e6 : 0, far_off ? 2e6 : 100);
    for (std::size_t i = 0; i < n; ++i)
        s.scheduler.start(s.owner(i), "wait", wait_once(far(s.random)));
    constexpr int kBatch = 1000;
    std::vector<engine::SequenceId> started(kBatch);
    std::vector<double> wakes(kBatch);
    double total_ns = 0;
    std::int64_t starts = 0;
    for (auto _ : state) {
        for (double& w : wakes) w = far(s.random);
        const auto a = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            started[i] = s.scheduler.start(s.owner(i), "wait", wait_once(wakes[i]));
        const auto b = std::chrono::steady_clock::now();
        total_ns += std::chrono::duration<double, std::nano>(b - a).count();
        starts += kBatch;
        state.PauseTiming();
        for (auto id : started) s.scheduler.stop(id);
        state.ResumeTiming();
    }
    state.counters["start_ns"] = total_ns / static_cast<double>(starts);
    state.counters["pending"] = static_cast<double>(s.scheduler.pending());
}
// Fixed iterations: each run sets up its million pending sequences once, not once per trial.
BENCHMARK(SequenceStart)
    ->ArgNames({"pending", "far"})
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Iterations(300);

void SequenceResume(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Sequences s;
    // About 1,000 waits end in each frame.
    const double period = static_cast<double>(n) * kFrame / 1000;
    std::uniform_real_distribution<double> phase(0, period);
    for (std::size_t i = 0; i < n; ++i)
        s.scheduler.start(s.owner(i), "cycle", wait_then_repeat(phase(s.random), period));
    // One whole period first, so that every sequence waits in its steady rhythm.
    for (double t = 0; t < period + kFrame; t += kFrame) s.frame();
    const std::uint64_t before = resumed;
    double total_ns = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        s.frame();
        total_ns +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count();
    }
    const auto count = static_cast<double>(resumed - before);
    state.counters["resume_ns"] = count > 0 ? total_ns / count : 0;
    state.counters["per_frame"] = count / static_cast<double>(state.iterations());
}
BENCHMARK(SequenceResume)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1000);

void SequenceIdleFrame(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::mt19937 random(15);
    std::uniform_real_distribution<double> far(1e6, 2e6);
    for (std::size_t i = 0; i < n; ++i)
        rt.scheduler().start(nullptr, "wait", wait_once(far(random)));
    for (auto _ : state) rt.run_frame(static_cast<float>(kFrame));
    state.counters["pending"] = static_cast<double>(rt.scheduler().pending());
}
BENCHMARK(SequenceIdleFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1000000);

}  // namespace
