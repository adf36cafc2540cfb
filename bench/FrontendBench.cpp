// What drawing a frame of the city costs: the world top-down, the interface and the driving
// controls at 1280x720 with SDL's software renderer, into an offscreen picture. Measured on
// the development machine: about 5.4 ms a frame (some 185 frames a second) on one core.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "frontend/Renderer.hpp"

namespace {

void CityFrameSoftware(benchmark::State& state) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    rt.app().set_setting("data", CURBSIDE_SOURCE_DATA);
    if (!rt.load_project()) {
        state.SkipWithError("no project");
        return;
    }
    engine::install_extensions(rt, engine::RunMode::Game);
    std::string errors;
    if (!rt.load_scene_now("sehir", errors)) {
        state.SkipWithError(errors.c_str());
        return;
    }
    for (int i = 0; i < 60; ++i) rt.run_frame(1.f / 60);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        auto controls = frontend::driving_controls(rt, engine::canvas_rect(1280, 720));
        for (auto _ : state) {
            view.draw(rt, ui, controls);
            SDL_RenderPresent(r);
            benchmark::DoNotOptimize(s->pixels);
        }
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
    state.SetLabel("1280x720, software renderer");
}
BENCHMARK(CityFrameSoftware)->Unit(benchmark::kMillisecond);

}  // namespace
