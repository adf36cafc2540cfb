// Sniper levels as the scope shows them, drawn for the renderer: the people and the rounds
// with the world, then the scope itself over the world and under the interface.
#pragma once
#include <vector>

namespace engine {
class Runtime;
class SceneObject;
}  // namespace engine

namespace frontend {

class Renderer;

class ScopeView {
  public:
    // The level's people (targets red, civilians blue, someone at the wheel as a car, a
    // wreck once hit), each scope's faint line of fire, the rounds in flight and a puff where
    // the last one came down.
    static void ground(Renderer& r, const engine::Runtime& rt,
                       const std::vector<engine::SceneObject*>& people,
                       const std::vector<engine::SceneObject*>& scopes);
    // The crosshair at the swayed aim point; zoomed, the scope's circle around it with its
    // reticle and the view outside it dark. The rounds in the magazine and the breath left in
    // the lower left corner, clear of the ad banner.
    static void overlay(Renderer& r, const engine::Runtime& rt);
    // Whether a scope is in use, its crosshair standing in for the mouse pointer.
    static bool aiming(const engine::Runtime& rt);
};

}  // namespace frontend
