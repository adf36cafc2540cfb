// Sniper levels as the scope shows them, drawn for the renderer: the town under the scope,
// the people and the rounds with the world, then the scope itself over the world and under
// the interface.
//
// A level's town is data: objects under the level that carry a MeshRenderer whose first
// material is named "Sniper" followed by what the object is ("SniperRoofGrey" a flat roof,
// "SniperTilesRed" a pitched one, "SniperRoad", "SniperTree", "SniperCarBlue"...: the
// table in ScopeView.cpp). The material gives the colour; the object's scale gives the size
// in metres (x across, z along, y the height). They have no colliders: rounds fly over them
// and people walk through them, so the level alone decides where people stand.
#pragma once
#include <SDL.h>

#include <string_view>
#include <utility>
#include <vector>

#include "engine/WidgetsLayout.hpp"

namespace engine {
class Runtime;
class SceneObject;
}  // namespace engine

class SniperScope;

namespace frontend {

class Renderer;

class ScopeView {
  public:
    // What a piece of a sniper level's town is drawn as.
    enum class Kind {
        None,
        Ground,    // a plain area: concrete, gravel, earth
        Grass,     // a lawn, mown in stripes
        Water,     // a harbour basin, with ripples
        Paving,    // a square's slabs
        Pavement,  // a pavement with its kerb
        Road,      // asphalt with its lane marks along the longer side
        Asphalt,   // asphalt without marks (a junction, a car park's lane)
        Crossing,  // zebra stripes, walked across along x
        Bays,      // a row of parking bays along x, open towards -z
        Line,      // a painted line or area
        Arrow,     // a painted arrow pointing along +z
        Hedge,
        Fence,  // along x, with posts
        Bench,
        Bollard,  // x its diameter
        Fountain,
        Car,        // parked, drawn as the renderer draws cars
        Truck,      // the cab towards +z
        Container,  // a shipping container (stacked: y is the height)
        Stall,      // a market stall's striped awning, its counter towards -z
        Boat,       // the bow towards +z
        Roof,       // a flat roof with parapet, AC units and a hatch
        MetalRoof,  // a warehouse's ribbed roof with skylights
        Tiles,      // a pitched roof, the ridge along the longer side
        Tree,
        Parasol,
        Crane,  // a quay crane: its portal over the rails, the boom along +z
    };
    // The kind an object is drawn as; None for objects that are no part of the town.
    static Kind kind(const engine::SceneObject& o);
    // The town of each level in use, under everything else of the world: the ground first,
    // then what stands on it, the buildings' shadows, the roofs and the trees' canopies.
    static void scenery(Renderer& r, const std::vector<engine::SceneObject*>& scopes);
    // The level's people (targets red, civilians blue, someone at the wheel as a car, a
    // wreck once hit), the rifle at each scope's muzzle and the line its round will take, the
    // rounds in flight and a puff where the last one came down.
    static void ground(Renderer& r, const engine::Runtime& rt,
                       const std::vector<engine::SceneObject*>& people,
                       const std::vector<engine::SceneObject*>& scopes);
    // The crosshair at the swayed aim point; zoomed, the scope's circle around it with its
    // reticle and the view outside it dark. The rounds in the magazine and the breath left in
    // the lower left corner, clear of the ad banner.
    static void overlay(Renderer& r, const engine::Runtime& rt);
    // Zoomed, the scope's circle on a screen of w x h pixels: it follows the crosshair where
    // it can, but keeps within the band from top to bottom that the interface leaves free
    // (under the level's bars, above its row of keys and the banner), the crosshair always
    // inside it.
    struct Lens {
        SDL_FPoint centre;
        float radius;
    };
    static Lens lens(SDL_FPoint aim, float w, float h, float top, float bottom);
    // The band from top to bottom, in pixels (scale pixels a unit of the interface), that the
    // interface laid out on the canvas leaves free: below the bars that hang from the top edge,
    // above the rows that stand on the bottom edge and the banner's strip.
    static std::pair<float, float> free_band(const std::vector<engine::UiNode>& nodes,
                                             engine::UiRect canvas, float scale);
    // Whether a scope is in use, its crosshair standing in for the mouse pointer.
    static bool aiming(const engine::Runtime& rt);

  private:
    struct Town;  // draws the pieces of a town with the renderer's primitives
    static void line_of_fire(Renderer& r, const engine::Runtime& rt, const SniperScope& s);
};

}  // namespace frontend
