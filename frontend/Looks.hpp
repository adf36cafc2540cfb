// How the game's own settings change the look of the world: the scene's render settings (a
// skybox and the fog colour, which the night looks set) and the graphics quality chosen in
// the settings. The renderer asks these as it draws.
#pragma once
#include <SDL.h>

namespace engine {
struct RenderSettings;
class Application;
}  // namespace engine

namespace frontend {

// The ground under the scene's sky: a sky set for the scene (a night sky) colours it, a third
// of the way towards the sky's own colour; without one it stays as it is.
SDL_Color ground_under_sky(const engine::RenderSettings& render, SDL_Color ground);
// The wash of fog over the world seen from above: the fog colour at a fixed strength once a
// scene has set its own fog colour, nothing (alpha 0) while it keeps the default.
SDL_Color fog_wash(const engine::RenderSettings& render);
// How much of the world's detail is drawn: 0 low, 1 medium, 2 high, from the quality level
// (levels above high draw as high).
int detail_level(const engine::Application& app);

}  // namespace frontend
