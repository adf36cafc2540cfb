// What a frame costs as scenes grow: frame steps over many components, timed sequences
// waiting, and loading a scene file's worth of objects.
#include <benchmark/benchmark.h>

#include "engine/Runtime.hpp"

namespace {

class Spinner : public engine::Component {
  public:
    float angle = 0;
    void on_frame() override { angle += time().delta; }
};

}  // namespace

CURBSIDE_COMPONENT(Spinner)

namespace {

engine::json spinner_scene(int objects) {
    engine::json list = engine::json::array();
    for (int i = 0; i < objects; ++i)
        list.push_back(
            {{"name", "O" + std::to_string(i)},
             {"components", engine::json::array({{{"type", "Spinner"}}, {{"type", "Text"}}})}});
    return {{"objects", list}};
}

void FrameWithComponents(benchmark::State& state) {
    engine::Runtime rt;
    std::string errors;
    rt.load_scene_json_now(spinner_scene(static_cast<int>(state.range(0))), "bench", errors);
    for (auto _ : state) rt.run_frame(0.02f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FrameWithComponents)->Arg(1000)->Arg(10000);

void FrameWithWaitingSequences(benchmark::State& state) {
    engine::Runtime rt;
    std::string errors;
    rt.load_scene_json_now(spinner_scene(static_cast<int>(state.range(0))), "bench", errors);
    for (auto* s : rt.find_components<Spinner>())
        s->start_sequence("wait", []() -> engine::Sequence { co_await engine::seconds(1e9); }());
    for (auto _ : state) rt.run_frame(0.02f);
}
BENCHMARK(FrameWithWaitingSequences)->Arg(1000)->Arg(10000);

void LoadScene(benchmark::State& state) {
    engine::Runtime rt;
    auto scene = spinner_scene(static_cast<int>(state.range(0)));
    std::string errors;
    for (auto _ : state) rt.load_scene_json_now(scene, "bench", errors);
}
BENCHMARK(LoadScene)->Arg(1000);

}  // namespace
