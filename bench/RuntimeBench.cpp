// The frame loop's dispatch beside a plain loop of virtual calls over the same components.
//
// Each object carries a component with a frame step and one without. Every iteration runs
// one whole runtime frame (empty physics world, no sequences) and then calls on_frame on the
// same components from a plain vector, each timed on its own, so both see the same machine
// load. Counters: runtime_ns and plain_ns are per component with a frame step, ratio is
// runtime over plain (the target is 2 or below at every size). FrameWithoutFrameSteps: what
// components without a frame step cost a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/Runtime.hpp"

namespace {

class Spinner : public engine::Component {
  public:
    float angle = 0;
    void on_frame() override { angle += time().delta; }
};

// A component without a frame step: the loop must not pay for it.
class Holder : public engine::Component {
  public:
    int value = 0;
};

}  // namespace

CURBSIDE_COMPONENT(Spinner)
CURBSIDE_COMPONENT(Holder)

namespace {

engine::json spinner_scene(int objects) {
    engine::json list = engine::json::array();
    for (int i = 0; i < objects; ++i) {
        std::string name = "O";
        name += std::to_string(i);
        list.push_back(
            {{"name", name},
             {"components", engine::json::array({{{"type", "Spinner"}}, {{"type", "Holder"}}})}});
    }
    return {{"objects", list}};
}

// Medians: a frame that a busy machine interrupted says nothing about the loop.
double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void DispatchBesideVirtualLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    if (!rt.load_scene_json_now(spinner_scene(n), "bench", errors)) {
        state.SkipWithError(errors.c_str());
        return;
    }
    rt.run_frame(0.02f);  // the start steps
    std::vector<engine::Component*> plain;
    for (auto* s : rt.find_components<Spinner>()) plain.push_back(s);

    using clock = std::chrono::steady_clock;
    std::vector<double> runtime_ns, plain_ns;
    for (auto _ : state) {
        const auto a = clock::now();
        rt.run_frame(0.02f);
        const auto b = clock::now();
        for (auto* c : plain) c->on_frame();
        const auto d = clock::now();
        runtime_ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
        plain_ns.push_back(std::chrono::duration<double, std::nano>(d - b).count());
    }
    const double r = median(runtime_ns) / n, p = median(plain_ns) / n;
    state.counters["runtime_ns"] = r;
    state.counters["plain_ns"] = p;
    state.counters["ratio"] = r / p;
}
BENCHMARK(DispatchBesideVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000);

// A whole runtime frame over objects that carry only components without a frame step (two
// each, as a city's signs and colliders do): the loop must not visit them, so the frame
// stays the same from 1k to 100k and per_component_ns is about 0.
void FrameWithoutFrameSteps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::json list = engine::json::array();
    for (int i = 0; i < n / 2; ++i) {
        list.push_back(
            {{"name", "H" + std::to_string(i)},
             {"components", engine::json::array({{{"type", "Holder"}}, {{"type", "Holder"}}})}});
    }
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    if (!rt.load_scene_json_now({{"objects", list}}, "bench", errors)) {
        state.SkipWithError(errors.c_str());
        return;
    }
    rt.run_frame(0.02f);  // the start steps
    std::vector<double> frame_ns;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        rt.run_frame(0.02f);
        frame_ns.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count());
    }
    const double frame = median(frame_ns);
    state.counters["frame_ns"] = frame;
    state.counters["per_component_ns"] = frame / n;
}
BENCHMARK(FrameWithoutFrameSteps)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
