// Draws what the loaded scenes hold with SDL's 2D renderer: the world top-down (roads, zones,
// parking spots, walls and cones, vehicles, traffic lights, walkers, street lamps) under a
// camera that follows the player's vehicle, then every active interface widget where its
// layout puts it, then the ad overlays. The same code draws a window and an offscreen image.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Math.hpp"
#include "engine/WidgetsLayout.hpp"
#include "frontend/Controls.hpp"

namespace engine {
class Runtime;
class SceneObject;
}  // namespace engine
class PlaneCourse;
class PlaneController;

namespace frontend {

// The interface state the window keeps between frames (focus, open lists, the ad overlay).
struct UiState {
    engine::SceneObject* focused = nullptr;    // input field taking the typing
    engine::SceneObject* open_list = nullptr;  // drop-down showing its options
    engine::SceneObject* hovered = nullptr;
    engine::SceneObject* pressed = nullptr;
    double ad_shown_for = 0;  // seconds the ad in front has been showing
    int ad_format = -1;       // sdk::AdFormat of the ad in front, -1 for none
    double caret_clock = 0;
};

class Renderer {
    friend class ScopeView;  // draws the sniper's scope with the primitives below

  public:
    // The font is looked up in the usual system folders; without one texts are not drawn and
    // a warning is logged once.
    explicit Renderer(SDL_Renderer* r);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One whole picture of the runtime's state at the renderer's output size.
    void draw(engine::Runtime& rt, UiState& ui, const std::vector<ControlBox>& controls);

    // Off: only the world is drawn (tests compare the two).
    bool interface_on = true;

    // Laid out in the last draw, in draw order: what the mouse can hit.
    const std::vector<engine::UiNode>& nodes() const { return nodes_; }
    float scale() const { return scale_; }
    // A dialog was up in the last draw: the on-screen controls were put away behind it.
    bool dialog_shown() const { return dialog_shown_; }
    engine::UiRect canvas() const { return canvas_; }
    // The close button of the ad in front, in reference units (empty when none).
    engine::UiRect ad_close() const { return ad_close_; }
    bool has_font() const { return font_path_.size() > 0; }
    static std::string find_font(bool bold);

    // World-to-screen, for tests: the pixel where a world point is drawn.
    SDL_FPoint world_to_screen(engine::Vec3 p) const;

  private:
    struct TextKey {
        std::string text;
        int size;
        Uint32 rgba;
        bool operator<(const TextKey& o) const {
            return std::tie(text, size, rgba) < std::tie(o.text, o.size, o.rgba);
        }
    };
    struct TextTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
    };

    // The world's objects by what they are drawn as, gathered each frame.
    struct World {
        std::vector<engine::SceneObject*> lanes, zones, paths, boxes, spots, vehicles, walkers,
            lights, lamps, signals, people, scopes, helicopters, marked;
        // The town's decoration by its material: ground (lawns, paving), streets, buildings,
        // trees.
        std::vector<engine::SceneObject*> grounds, streets, buildings, trees;
        std::vector<PlaneCourse*> courses;
    };

    void draw_world(engine::Runtime& rt);
    // In a level the view frames the car's lot (lo..hi: the level's things) between the
    // interface's top bar and the banner's strip.
    void frame_lot(const engine::SceneObject& car, engine::Vec3 lo, engine::Vec3 hi);
    // In the city the view runs ahead of the car the way it goes, and out a little at speed.
    void follow_in_city(const engine::Runtime& rt, const engine::SceneObject& car);
    // Whether a stretch of the world from a to b, widened by margin metres, meets the view.
    bool in_view(engine::Vec3 a, engine::Vec3 b, float margin) const;
    void draw_roads(const World& w);
    void draw_ground(const engine::SceneObject& o);
    void draw_building(const engine::SceneObject& o);
    void draw_tree(const engine::SceneObject& o);
    void draw_fields();
    void draw_flight(const PlaneController* plane, const std::vector<PlaneCourse*>& courses);
    void draw_rings(const PlaneCourse& course);
    void draw_marked(const engine::SceneObject& o);
    void draw_helicopter(const engine::SceneObject& o);
    void pointer_to(SDL_FPoint p, SDL_Color col);
    void draw_tower(engine::Vec3 c, engine::Vec3 right, engine::Vec3 fwd, float w, float l);
    void draw_plane(const engine::SceneObject& o, const PlaneController& pc);
    void draw_car(engine::Vec3 c, engine::Vec3 right, engine::Vec3 fwd, float w, float l,
                  SDL_Color paint);
    void draw_vehicle(const engine::SceneObject& o);
    // After dark: a car's headlamps and their beams on the road ahead, its tail lamps; a
    // bicycle's lamp and reflector.
    void draw_car_lights(const engine::SceneObject& o);
    // The bay a mission asks the player to park in: painted, outlined, with its sign.
    void draw_bay(const engine::SceneObject& o);
    void draw_walker(const engine::SceneObject& o);
    void draw_signal(const engine::SceneObject& o);
    void draw_interface(engine::Runtime& rt, UiState& ui);
    void draw_widget(const engine::UiNode& n, UiState& ui);
    void draw_controls(const std::vector<ControlBox>& controls);
    void draw_ads(engine::Runtime& rt, UiState& ui);

    // Primitives in pixels.
    // A colour under the wash that lies over the world drawn so far.
    SDL_Color washed(SDL_Color c) const;
    // Sets the blend mode drawing in that colour needs.
    void blend_for(SDL_Color c);
    void fill(SDL_FRect r, SDL_Color c);
    void frame(SDL_FRect r, SDL_Color c, float t);
    void quad(const SDL_FPoint (&p)[4], SDL_Color c);
    // A convex polygon, its points in order (up to 24).
    void convex(std::span<const SDL_FPoint> p, SDL_Color c);
    // The convex hull of the points (up to 16), filled: a box's shadow is the hull of its
    // footprint and the footprint moved along the sun.
    void hull(std::span<const SDL_FPoint> p, SDL_Color c);
    void disc(SDL_FPoint c, float radius, SDL_Color col);
    // Light fading from its colour in the middle to nothing at the rim, added to what is
    // drawn there.
    void glow(SDL_FPoint c, float radius, SDL_Color col);
    SDL_Texture* glow_texture();
    // The same light stretched along a ground direction: `along` metres ahead and behind
    // the centre, `across` to each side.
    void glow_along(engine::Vec3 c, engine::Vec3 dir, float along, float across, SDL_Color col);
    // A circle's outline of that width.
    void ring(SDL_FPoint c, float radius, float width, SDL_Color col);
    void line(SDL_FPoint a, SDL_FPoint b, float width, SDL_Color c);
    // A rectangle of the world: centre, size along the object's right and forward axes.
    void world_box(engine::Vec3 centre, engine::Vec3 right, engine::Vec3 fwd, float w, float l,
                   SDL_Color c);
    // A convex polygon of the world: points (along right, along forward) about a centre.
    void world_poly(engine::Vec3 c, engine::Vec3 right, engine::Vec3 fwd,
                    std::initializer_list<std::pair<float, float>> pts, SDL_Color col);
    // Text centred (align 0), left (-1) or right (1) in a rectangle, shrunk to fit.
    void text(const std::string& s, SDL_FRect r, SDL_Color c, int align = 0, float size = 0);
    TextTex& text_texture(const std::string& s, int size, SDL_Color c);
    TTF_Font* font(int size);

    SDL_FRect px(const engine::UiRect& r) const {
        return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
    }

    SDL_Renderer* r_;
    std::string font_path_;
    std::map<int, TTF_Font*> fonts_;
    std::map<TextKey, TextTex> texts_;
    std::vector<engine::UiNode> nodes_;
    float scale_ = 1;
    engine::UiRect canvas_;
    engine::UiRect ad_close_;
    bool dialog_shown_ = false;
    int out_w_ = 0, out_h_ = 0;
    engine::Vec3 camera_;
    float ppm_ = 16;  // pixels per metre
    // The city view's lead ahead of the car (metres) and zoom, eased from frame to frame.
    struct Follow {
        const engine::SceneObject* car = nullptr;
        double time = -1;  // the game's unscaled clock at the last picture
        engine::Vec3 lead;
        float zoom = 1;
    } follow_;
    int detail_ = 2;  // the graphics quality's detail level (frontend/Looks.hpp)
    SDL_BlendMode blend_ = SDL_BLENDMODE_BLEND;
    SDL_Texture* glow_ = nullptr;   // a light's fall-off, for glow()
    std::vector<SDL_FRect> spans_;  // scratch rows of a see-through polygon
    SDL_Color wash_{0, 0, 0, 0};    // the fog and night over the world, while it is drawn
    bool night_ = false;            // the scene's sky is a night one
};

// A container with a rectangle of its own (a Layout smaller than the canvas) is drawn as a
// panel, and like a picture it is in front of what lies under it.
bool drawn_as_panel(const engine::UiNode& n, const engine::UiRect& canvas);

// Where the ad banner is drawn while one is shown: along the bottom, in the middle. A level's
// interface keeps that strip free.
inline engine::UiRect banner_rect(const engine::UiRect& canvas) {
    return {(canvas.w - 640) / 2, canvas.h - 100, 640, 100};
}

inline SDL_Color rgba(const engine::Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255 + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

}  // namespace frontend
