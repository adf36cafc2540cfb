/*
 * Turns a scene's render settings and the app's quality level into plain values that
 * Renderer::draw_world reads for each picture.
 */
#include "frontend/Looks.hpp"

#include <algorithm>

#include "engine/Application.hpp"
#include "engine/Runtime.hpp"

namespace frontend {

namespace {

// Clamping first keeps the cast in range; adding 0.5 rounds, so 0.5 gives 128.
Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255 + 0.5f); }

// A third of the way from a towards b.
Uint8 towards(Uint8 a, float b) { return static_cast<Uint8>((2 * a + channel(b)) / 3); }

}  // namespace

SDL_Color ground_under_sky(const engine::RenderSettings& render, SDL_Color ground) {
    if (!render.skybox) return ground;
    const engine::Color& sky = render.skybox->color;
    // Ground red 58 under a black sky gives 116 / 3 = 38.
    return {towards(ground.r, sky.r), towards(ground.g, sky.g), towards(ground.b, sky.b), ground.a};
}

SDL_Color fog_wash(const engine::RenderSettings& render) {
    const engine::Color& fog = render.fog_color;
    // Compared by value, so a scene explicitly set to the default colour gets no wash either.
    if (fog == engine::RenderSettings{}.fog_color) return {0, 0, 0, 0};
    return {channel(fog.r), channel(fog.g), channel(fog.b), 48};
}

// Negative levels count as low.
int detail_level(const engine::Application& app) { return std::clamp(app.quality_level, 0, 2); }

}  // namespace frontend
