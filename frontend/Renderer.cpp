#include "frontend/Renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Looks.hpp"
#include "frontend/ScopeView.hpp"
#include "mission/ParkingLotFit.hpp"
#include "mission/ParkingTrigger.hpp"
#include "mission/PlaneCourse.hpp"
#include "mission/SniperScope.hpp"
#include "sdk/AdNetwork.hpp"
#include "sdk/PlaneController.hpp"
#include "sdk/PopulationWalkers.hpp"
#include "sdk/TrafficVehicles.hpp"

namespace frontend {

using engine::SceneObject;
using engine::UiNode;
using engine::UiRect;
using engine::Vec3;

namespace {

constexpr SDL_Color kGrass{58, 92, 52, 255};
constexpr SDL_Color kLot{62, 64, 68, 255};
constexpr SDL_Color kAsphalt{48, 49, 53, 255};
constexpr SDL_Color kSidewalk{150, 150, 142, 255};
constexpr SDL_Color kWhite{240, 240, 240, 255};
constexpr SDL_Color kInk{20, 22, 28, 255};
constexpr SDL_Color kShadow{0, 0, 0, 70};
constexpr SDL_Color kKerb{120, 120, 112, 255};
constexpr SDL_Color kLanding{70, 230, 110, 255};  // a flight's landing zone

// The ground direction to the right of a ground direction (seen from above, z up the screen).
Vec3 right_of(Vec3 u) { return {u.z, 0, -u.x}; }

bool has(const SceneObject& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->type().name == type) return true;
    return false;
}

template <class T>
T* comp(const SceneObject& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->type().name == type) return dynamic_cast<T*>(c.get());
    return nullptr;
}

SDL_Color shade(SDL_Color c, float f) {
    auto m = [f](Uint8 v) { return static_cast<Uint8>(std::clamp(v * f, 0.f, 255.f)); };
    return {m(c.r), m(c.g), m(c.b), c.a};
}

SDL_Color with_alpha(SDL_Color c, Uint8 a) { return {c.r, c.g, c.b, a}; }

// One see-through layer that covers as two do, the top one over the other.
SDL_Color over(SDL_Color under, SDL_Color top) {
    float a1 = under.a / 255.f, a2 = top.a / 255.f, a = 1 - (1 - a1) * (1 - a2);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](Uint8 c1, Uint8 c2) {
        return static_cast<Uint8>((c2 * a2 + c1 * a1 * (1 - a2)) / a + 0.5f);
    };
    return {mix(under.r, top.r), mix(under.g, top.g), mix(under.b, top.b),
            static_cast<Uint8>(a * 255 + 0.5f)};
}

// A stable colour per name, for traffic that carries no paint of its own.
SDL_Color name_colour(const std::string& s) {
    static constexpr SDL_Color palette[] = {
        {180, 40, 40, 255}, {40, 90, 180, 255},  {220, 200, 60, 255}, {230, 230, 230, 255},
        {40, 140, 80, 255}, {120, 60, 150, 255}, {30, 30, 34, 255},   {210, 120, 40, 255}};
    return palette[std::hash<std::string>{}(s) % std::size(palette)];
}

const engine::MeshRenderer* mesh(const SceneObject& o) { return o.get<engine::MeshRenderer>(); }

// What a piece of the town's decoration is, by its material's name; its size is the object's
// scale (a unit box: width, height, depth).
enum class Decor { None, Ground, Street, Building, Tree };

Decor decor_of(std::string_view material) {
    if (material.starts_with("Roof") || material.starts_with("FlatRoof")) return Decor::Building;
    if (material.starts_with("Tree")) return Decor::Tree;
    if (material == "Lawn" || material == "Paving") return Decor::Ground;
    if (material == "Street") return Decor::Street;
    return Decor::None;
}

SDL_Color material_colour(const SceneObject& o) { return rgba(mesh(o)->materials[0]->color); }

// A car a level drives itself (a convoy's) or moves as a kinematic body (a police car put
// across the road): nothing else solid has a body of its own.
bool drives(const SceneObject& o) {
    if (has(o, "VehicleController") || has(o, "TruckController")) return true;
    auto* body = o.get<engine::Rigidbody>();
    auto* box = o.get<engine::BoxCollider>();
    return body && body->is_kinematic() && box && !box->is_trigger();
}

// The sun stands in the north-west: shadows fall this far south-east per metre of height.
constexpr Vec3 kSunShadow{0.32f, 0, -0.32f};

bool lamp_lit(const SceneObject* lamp) {
    if (!lamp || !lamp->active_in_hierarchy()) return false;
    auto* m = mesh(*lamp);
    if (!m || !m->enabled()) return false;
    for (const auto& mat : m->materials)
        if (mat && mat->keyword_enabled("_EMISSION")) return true;
    return false;
}

}  // namespace

std::string Renderer::find_font(bool bold) {
    const char* names[] = {bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"};
    const char* dirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                          "/usr/share/fonts/TTF", "/usr/local/share/fonts"};
    for (auto* d : dirs)
        for (auto* n : names) {
            std::filesystem::path p = std::filesystem::path(d) / n;
            if (std::filesystem::exists(p)) return p.string();
        }
    return {};
}

Renderer::Renderer(SDL_Renderer* r) : r_(r) {
    if (!TTF_WasInit()) TTF_Init();
    font_path_ = find_font(true);
    if (font_path_.empty()) std::fprintf(stderr, "curbside: no font found; texts are not drawn\n");
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
    if (glow_) SDL_DestroyTexture(glow_);
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
    for (auto& [s, f] : fonts_) TTF_CloseFont(f);
}

TTF_Font* Renderer::font(int size) {
    auto it = fonts_.find(size);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = font_path_.empty() ? nullptr : TTF_OpenFont(font_path_.c_str(), size);
    fonts_[size] = f;
    return f;
}

Renderer::TextTex& Renderer::text_texture(const std::string& s, int size, SDL_Color c) {
    TextKey key{s, size, Uint32(c.r) << 24 | Uint32(c.g) << 16 | Uint32(c.b) << 8 | c.a};
    auto it = texts_.find(key);
    if (it != texts_.end()) return it->second;
    if (texts_.size() > 600) {
        for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
        texts_.clear();
    }
    TextTex t;
    if (TTF_Font* f = font(size)) {
        if (SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), c)) {
            t.tex = SDL_CreateTextureFromSurface(r_, surf);
            t.w = surf->w;
            t.h = surf->h;
            SDL_FreeSurface(surf);
        }
    }
    return texts_[key] = t;
}

void Renderer::blend_for(SDL_Color c) {
    // Blending costs the software renderer dearly (a scratch picture per triangle); an opaque
    // colour covers what is under it without.
    SDL_BlendMode m = c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (m == blend_) return;
    SDL_SetRenderDrawBlendMode(r_, m);
    blend_ = m;
}

SDL_Color Renderer::washed(SDL_Color c) const {
    if (wash_.a == 0) return c;
    float a = wash_.a / 255.f;
    auto mix = [a](Uint8 v, Uint8 w) { return static_cast<Uint8>(v * (1 - a) + w * a + 0.5f); };
    return {mix(c.r, wash_.r), mix(c.g, wash_.g), mix(c.b, wash_.b), c.a};
}

void Renderer::fill(SDL_FRect r, SDL_Color c) {
    c = washed(c);
    blend_for(c);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(r_, &r);
}

void Renderer::frame(SDL_FRect r, SDL_Color c, float t) {
    fill({r.x, r.y, r.w, t}, c);
    fill({r.x, r.y + r.h - t, r.w, t}, c);
    fill({r.x, r.y, t, r.h}, c);
    fill({r.x + r.w - t, r.y, t, r.h}, c);
}

void Renderer::convex(std::span<const SDL_FPoint> p, SDL_Color c) {
    constexpr int kMax = 24;
    const int n = static_cast<int>(std::min<size_t>(p.size(), kMax));
    if (n < 3) return;
    c = washed(c);
    blend_for(c);
    if (c.a == 255) {
        // A fan of triangles.
        SDL_Vertex v[kMax];
        int idx[(kMax - 2) * 3];
        for (int i = 0; i < n; ++i) v[i] = {p[i], c, {0, 0}};
        for (int i = 1; i + 1 < n; ++i) {
            idx[(i - 1) * 3] = 0;
            idx[(i - 1) * 3 + 1] = i;
            idx[(i - 1) * 3 + 2] = i + 1;
        }
        SDL_RenderGeometry(r_, nullptr, v, n, idx, (n - 2) * 3);
        return;
    }
    // See-through: one row of pixels at a time, between the edges the row's middle crosses
    // (the software renderer blends a rectangle directly, a triangle through a scratch
    // picture of its own).
    float top = p[0].y, bottom = p[0].y;
    for (int i = 1; i < n; ++i) top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
    int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
    int y1 = std::min(out_h_ - 1, static_cast<int>(std::floor(bottom - 0.5f)));
    spans_.clear();
    for (int y = y0; y <= y1; ++y) {
        float yc = static_cast<float>(y) + 0.5f, left = 1e9f, right = -1e9f;
        for (int i = 0; i < n; ++i) {
            SDL_FPoint a = p[i], b = p[(i + 1) % n];
            if ((a.y <= yc) == (b.y <= yc)) continue;
            float x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
            left = std::min(left, x), right = std::max(right, x);
        }
        left = std::max(left, 0.f), right = std::min(right, static_cast<float>(out_w_));
        if (right > left) spans_.push_back({left, static_cast<float>(y), right - left, 1});
    }
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    if (!spans_.empty()) SDL_RenderFillRectsF(r_, spans_.data(), static_cast<int>(spans_.size()));
}

void Renderer::quad(const SDL_FPoint (&p)[4], SDL_Color c) { convex(p, c); }

void Renderer::disc(SDL_FPoint c, float radius, SDL_Color col) {
    constexpr int n = 20;
    SDL_FPoint p[n];
    for (int i = 0; i < n; ++i) {
        float a = static_cast<float>(i) * 6.2831853f / n;
        p[i] = {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    }
    convex(p, col);
}

SDL_Texture* Renderer::glow_texture() {
    // A picture of the fall-off made once and stretched over each light: the software
    // renderer blends a scaled picture far faster than shaded triangles.
    constexpr int kSize = 64;
    if (glow_) return glow_;
    glow_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSize, kSize);
    if (!glow_) return nullptr;
    std::vector<Uint32> px(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
            float dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
            float f = std::max(0.f, 1 - std::sqrt(dx * dx + dy * dy));
            auto v = static_cast<Uint32>(f * f * 255 + 0.5f);
            px[static_cast<size_t>(y * kSize + x)] = 0xff000000u | v << 16 | v << 8 | v;
        }
    SDL_UpdateTexture(glow_, nullptr, px.data(), kSize * 4);
    SDL_SetTextureBlendMode(glow_, SDL_BLENDMODE_ADD);
    return glow_;
}

void Renderer::glow(SDL_FPoint c, float radius, SDL_Color col) {
    SDL_Texture* t = glow_texture();
    if (!t) return;
    SDL_SetTextureColorMod(t, col.r, col.g, col.b);
    SDL_FRect dst{c.x - radius, c.y - radius, 2 * radius, 2 * radius};
    SDL_RenderCopyF(r_, t, nullptr, &dst);
}

void Renderer::glow_along(Vec3 c, Vec3 dir, float along, float across, SDL_Color col) {
    SDL_Texture* t = glow_texture();
    if (!t) return;
    SDL_FPoint s = world_to_screen(c);
    const double angle = std::atan2(-dir.z, dir.x) * 180 / 3.14159265358979;
    SDL_FRect dst{s.x - along * ppm_, s.y - across * ppm_, 2 * along * ppm_, 2 * across * ppm_};
    SDL_SetTextureColorMod(t, col.r, col.g, col.b);
    SDL_RenderCopyExF(r_, t, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
}

void Renderer::ring(SDL_FPoint c, float radius, float width, SDL_Color col) {
    constexpr int n = 36;
    SDL_Vertex v[n * 2];
    int idx[n * 6];
    float in = std::max(0.f, radius - width / 2), out = radius + width / 2;
    for (int i = 0; i < n; ++i) {
        float a = static_cast<float>(i) * 6.2831853f / n, x = std::cos(a), y = std::sin(a);
        v[i * 2] = {{c.x + in * x, c.y + in * y}, col, {0, 0}};
        v[i * 2 + 1] = {{c.x + out * x, c.y + out * y}, col, {0, 0}};
        int j = (i + 1) % n;
        const int q[6] = {i * 2, i * 2 + 1, j * 2 + 1, i * 2, j * 2 + 1, j * 2};
        std::copy(q, q + 6, idx + i * 6);
    }
    blend_for(col);
    SDL_RenderGeometry(r_, nullptr, v, n * 2, idx, n * 6);
}

void Renderer::line(SDL_FPoint a, SDL_FPoint b, float width, SDL_Color c) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-3f) return;
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    SDL_FPoint p[4] = {
        {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    quad(p, c);
}

SDL_FPoint Renderer::world_to_screen(Vec3 p) const {
    // Top-down: x to the right, z (north) up the screen.
    return {static_cast<float>(out_w_) / 2 + (p.x - camera_.x) * ppm_,
            static_cast<float>(out_h_) / 2 - (p.z - camera_.z) * ppm_};
}

void Renderer::world_box(Vec3 c, Vec3 right, Vec3 fwd, float w, float l, SDL_Color col) {
    Vec3 rx = right * (w / 2), fz = fwd * (l / 2);
    SDL_FPoint p[4] = {world_to_screen(c - rx - fz), world_to_screen(c + rx - fz),
                       world_to_screen(c + rx + fz), world_to_screen(c - rx + fz)};
    quad(p, col);
}

void Renderer::world_poly(Vec3 c, Vec3 right, Vec3 fwd,
                          std::initializer_list<std::pair<float, float>> pts, SDL_Color col) {
    SDL_FPoint p[16];
    size_t n = 0;
    for (const auto& [x, z] : pts)
        if (n < std::size(p)) p[n++] = world_to_screen(c + right * x + fwd * z);
    convex({p, n}, col);
}

void Renderer::hull(std::span<const SDL_FPoint> p, SDL_Color col) {
    // Andrew's monotone chain over the points sorted left to right.
    SDL_FPoint pts[16];
    const int n = static_cast<int>(std::min(p.size(), std::size(pts)));
    std::copy(p.begin(), p.begin() + n, pts);
    std::sort(pts, pts + n,
              [](SDL_FPoint a, SDL_FPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](SDL_FPoint o, SDL_FPoint a, SDL_FPoint b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    SDL_FPoint out[33];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && cross(out[k - 2], out[k - 1], pts[i]) <= 0) --k;
        out[k++] = pts[i];
    }
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(out[k - 2], out[k - 1], pts[i]) <= 0) --k;
        out[k++] = pts[i];
    }
    convex({out, static_cast<size_t>(std::max(0, k - 1))}, col);  // the last is the first
}

void Renderer::text(const std::string& s, SDL_FRect r, SDL_Color c, int align, float size) {
    if (s.empty() || r.w <= 2 || r.h <= 2) return;
    int pts = static_cast<int>(size > 0 ? size : std::min(r.h * 0.6f, 30 * scale_));
    pts = std::max(pts, 8);
    TextTex* t = &text_texture(s, pts, c);
    // Shrink a text that does not fit its rectangle.
    for (int tries = 0; t->tex && t->w > r.w - 8 && pts > 8 && tries < 4; ++tries) {
        pts = std::max(8, static_cast<int>(pts * (r.w - 8) / t->w));
        t = &text_texture(s, pts, c);
    }
    if (!t->tex) return;
    float w = std::min(static_cast<float>(t->w), r.w - 4);
    float x = align < 0 ? r.x + 6 : align > 0 ? r.x + r.w - w - 6 : r.x + (r.w - w) / 2;
    SDL_FRect dst{x, r.y + (r.h - static_cast<float>(t->h)) / 2, w, static_cast<float>(t->h)};
    SDL_Rect src{0, 0, static_cast<int>(w), t->h};
    SDL_RenderCopyF(r_, t->tex, &src, &dst);
}

void Renderer::draw(engine::Runtime& rt, UiState& ui, const std::vector<ControlBox>& controls) {
    SDL_GetRendererOutputSize(r_, &out_w_, &out_h_);
    canvas_ = engine::canvas_rect(out_w_, out_h_, &scale_);
    nodes_ = engine::layout_interface(rt, canvas_);
    dialog_shown_ = std::any_of(nodes_.begin(), nodes_.end(), [](const UiNode& n) {
        const auto* l = n.object->get<engine::Layout>();
        return n.visible && l && l->anchor == "backdrop";
    });
    draw_world(rt);
    if (!interface_on) return;
    ScopeView::overlay(*this, rt);
    draw_interface(rt, ui);
    // The game is behind a dialog: its driving controls are not there to press.
    if (!dialog_shown_) draw_controls(controls);
    draw_ads(rt, ui);
}

// --- the world ----------------------------------------------------------------------------

void Renderer::draw_world(engine::Runtime& rt) {
    // What there is, in layers, from the active objects outside the interface.
    World w;
    Vec3 lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
    std::function<void(SceneObject&, bool)> walk = [&](SceneObject& o, bool in_vehicle) {
        if (!o.active_in_hierarchy() || engine::is_interface(o)) return;
        bool vehicle = !in_vehicle && (o.tag() == "Player" || has(o, "TrafficCar") ||
                                       has(o, "BicycleRider") || drives(o));
        if (vehicle) w.vehicles.push_back(&o);
        if (!in_vehicle && !vehicle) {
            if (has(o, "TrafficLane")) w.lanes.push_back(&o);
            if (has(o, "WalkPath")) w.paths.push_back(&o);
            if (has(o, "PedestrianWalker") || has(o, "StandingPeopleController"))
                w.walkers.push_back(&o);
            if (has(o, "ViewCarSemaphore") || has(o, "ViewPeopleSemaphore"))
                w.signals.push_back(&o);
            if (has(o, "SniperTarget")) w.people.push_back(&o);
            if (has(o, "SniperScope")) w.scopes.push_back(&o);
            if (auto* c = comp<PlaneCourse>(o, "PlaneCourse")) w.courses.push_back(c);
            if (o.tag() == "helikopter") w.helicopters.push_back(&o);
            if (has(o, "EnableLights"))
                w.lamps.push_back(&o);
            else if (o.get<engine::Light>() && o.parent() && has(*o.parent(), "CollisionItemCar"))
                w.lights.push_back(&o);
            // The town's buildings and trees are drawn as what they are, solid or not.
            auto* m = mesh(o);
            const bool with_material = m && !m->materials.empty() && m->materials[0];
            const Decor decor = with_material ? decor_of(m->materials[0]->name) : Decor::None;
            const bool standing = decor == Decor::Building || decor == Decor::Tree;
            if (auto* b = o.get<engine::BoxCollider>()) {
                bool junction = false;
                for (const auto& c : o.components())
                    if (c->type().name.find("SemaphoreSystem") != std::string::npos)
                        junction = true;
                if (junction)
                    w.zones.push_back(&o);
                else if (!b->is_trigger() && !standing && !has(o, "PedestrianWalker") &&
                         !has(o, "SniperTarget"))
                    w.boxes.push_back(&o);
            }
            if (with_material) {
                auto* b = o.get<engine::BoxCollider>();
                if (m->materials[0]->name.starts_with("ParkSpot"))
                    w.spots.push_back(&o);
                else if (b && b->is_trigger() && o.tag() != "helikopter")
                    w.marked.push_back(&o);  // a zone, pad or pick-up the level shows
                else if (standing || !o.get<engine::Collider>())
                    switch (decor) {
                        case Decor::Ground:
                            w.grounds.push_back(&o);
                            break;
                        case Decor::Street:
                            w.streets.push_back(&o);
                            break;
                        case Decor::Building:
                            w.buildings.push_back(&o);
                            break;
                        case Decor::Tree:
                            w.trees.push_back(&o);
                            break;
                        case Decor::None:
                            break;
                    }
            }
            // A view without a player takes in the level's things, not the town around them.
            if (o.get<engine::Collider>() && !standing) {
                Vec3 p = o.position();
                lo.x = std::min(lo.x, p.x), lo.z = std::min(lo.z, p.z);
                hi.x = std::max(hi.x, p.x), hi.z = std::max(hi.z, p.z);
            }
        }
        for (const auto& ch : o.children()) walk(*ch, in_vehicle || vehicle);
    };
    for (const auto& r : rt.roots()) walk(*r, false);
    // A flight's rings and landing zone carry parking markers; they are drawn as what they are.
    for (const PlaneCourse* c : w.courses) {
        std::erase_if(w.spots, [c](const SceneObject* s) {
            return s == c->landingZone.get() ||
                   std::any_of(c->rings.begin(), c->rings.end(),
                               [s](const engine::ObjectRef& r) { return r.get() == s; });
        });
    }

    // Closer in a showroom (a vehicle and little else), further out in the city, far out in
    // the air.
    SceneObject* player = rt.find_with_tag("Player");
    auto* plane = player ? comp<PlaneController>(*player, "PlaneController") : nullptr;
    bool city = !w.lanes.empty();
    bool showroom = !city && w.boxes.empty() && w.people.empty() && w.courses.empty();
    ppm_ = (plane ? 2.4f : city ? 11.f : showroom ? 40.f : 14.f) * scale_;
    if (plane) {
        // The view looks ahead of the plane along its heading.
        Vec3 fw = player->forward();
        fw.y = 0;
        camera_ = player->position() + fw * (static_cast<float>(out_h_) * 0.26f / ppm_);
    } else if (player && city) {
        follow_in_city(rt, *player);
    } else if (player) {
        camera_ = player->position();
        if (!showroom) frame_lot(*player, lo, hi);
    } else if (auto* s =
                   w.scopes.empty() ? nullptr : comp<SniperScope>(*w.scopes[0], "SniperScope")) {
        camera_ = s->camera;  // the scope's view
        ppm_ = s->scale() * scale_;
    } else if (lo.x <= hi.x) {
        camera_ = {(lo.x + hi.x) / 2, 0, (lo.z + hi.z) / 2};
    } else {
        camera_ = {};
    }
    camera_.y = 0;

    bool flight = plane || !w.courses.empty();
    // A car level's lot: paved as far as its walls, cones, parked cars and bay reach and a
    // little beyond, on grass.
    const bool lot = player && !city && !flight && !showroom && w.people.empty() &&
                     w.scopes.empty() && (!w.boxes.empty() || !w.spots.empty());
    Vec3 lot_lo{1e9f, 0, 1e9f}, lot_hi{-1e9f, 0, -1e9f};
    if (lot) {
        auto take = [&](Vec3 c, float half_x, float half_z) {
            lot_lo.x = std::min(lot_lo.x, c.x - half_x),
            lot_lo.z = std::min(lot_lo.z, c.z - half_z);
            lot_hi.x = std::max(lot_hi.x, c.x + half_x),
            lot_hi.z = std::max(lot_hi.z, c.z + half_z);
        };
        for (const SceneObject* o : w.boxes) {
            auto* b = o->get<engine::BoxCollider>();
            const Vec3 rt = o->right() * (b->size().x / 2), fw = o->forward() * (b->size().z / 2);
            take(o->position() + o->rotation().rotate(b->center()),
                 std::fabs(rt.x) + std::fabs(fw.x), std::fabs(rt.z) + std::fabs(fw.z));
        }
        for (const SceneObject* o : w.spots) take(o->position(), 3, 3);
        take(player->position(), 3, 3);
    }
    SDL_Color ground = ground_under_sky(rt.render(), city || flight || lot ? kGrass : kLot);
    detail_ = detail_level(rt.app());
    // The fog and, under a night sky, the night lie over the world up to the lamps' light.
    // Folded into each colour as it is drawn, they cost nothing (a wash over the picture is a
    // blend of every pixel, twice).
    wash_ = fog_wash(rt.render());
    const auto& sky = rt.render().skybox;
    night_ = sky && sky->color.r + sky->color.g + sky->color.b < 0.6f;
    if (night_) wash_ = over(wash_, {8, 12, 40, 80});
    ground = washed(ground);
    SDL_SetRenderDrawColor(r_, ground.r, ground.g, ground.b, 255);
    SDL_RenderClear(r_);
    if (flight) draw_fields();
    if (lot) {
        constexpr float kMargin = 4, kRim = 0.4f;
        const Vec3 mid = (lot_lo + lot_hi) * 0.5f;
        const float wd = lot_hi.x - lot_lo.x + 2 * kMargin, ln = lot_hi.z - lot_lo.z + 2 * kMargin;
        world_box(mid, {1, 0, 0}, {0, 0, 1}, wd + 2 * kRim, ln + 2 * kRim, kKerb);
        world_box(mid, {1, 0, 0}, {0, 0, 1}, wd, ln, kLot);
    }
    for (auto* o : w.grounds) draw_ground(*o);
    ScopeView::scenery(*this, w.scopes);  // a sniper level's town
    // A pad of road is ground: the streets' kerbs and markings go over it.
    for (auto* o : w.marked)
        if (o->tag() == "Road") draw_marked(*o);
    draw_roads(w);
    if (flight) draw_flight(plane, w.courses);
    for (auto* o : w.marked)
        if (o->tag() != "Road") draw_marked(*o);
    // The town over the ground and under everything that moves: trees, then the buildings
    // from the furthest to the nearest, as the nearer ones lean over them.
    for (auto* o : w.trees) draw_tree(*o);
    auto away = [this](const SceneObject* o) {
        Vec3 d = o->position() - camera_;
        return d.x * d.x + d.z * d.z;
    };
    std::sort(w.buildings.begin(), w.buildings.end(),
              [&](const SceneObject* a, const SceneObject* b) { return away(a) > away(b); });
    for (auto* o : w.buildings) draw_building(*o);
    for (auto* o : w.helicopters) draw_helicopter(*o);

    // Parking spots in their marker's colour, as long and wide as the vehicle they are fitted
    // to where the level fits its lot to the vehicle.
    for (auto* o : w.spots) {
        SDL_Color c = rgba(mesh(*o)->materials[0]->color);
        Vec3 p = o->position(), rt = o->right(), fw = o->forward();
        float wd = 2.9f, ln = 5.8f;
        auto* fit = comp<ParkingLotFit>(*o, "ParkingLotFit");
        if (!fit && o->parent()) fit = comp<ParkingLotFit>(*o->parent(), "ParkingLotFit");
        if (fit && fit->scale > 1) {
            ln *= fit->scale;
            auto* body = player ? player->get<engine::BoxCollider>() : nullptr;
            if (body && fit->referenceWidth > 0)
                wd *= std::max(1.f, body->size().x / fit->referenceWidth);
        }
        world_box(p, rt, fw, wd, ln, with_alpha(c, 90));
        float t = 0.22f;
        for (float side : {-1.f, 1.f}) {
            world_box(p + rt * (side * wd / 2), rt, fw, t, ln, c);
            world_box(p + fw * (side * ln / 2), rt, fw, wd, t, c);
        }
        text("P", {world_to_screen(p).x - ppm_, world_to_screen(p).y - ppm_, 2 * ppm_, 2 * ppm_},
             washed(c), 0, 1.6f * ppm_);
    }

    // Walls, cones, parked cars and towers.
    for (auto* o : w.boxes) {
        auto* b = o->get<engine::BoxCollider>();
        Vec3 c = o->position() + o->rotation().rotate(b->center());
        bool parked = has(*o, "CollisionItemCar");
        bool cone = !parked && b->size().x <= 0.8f && b->size().z <= 0.8f;
        if (cone) {
            SDL_FPoint s = world_to_screen(c);
            disc({s.x + 0.12f * ppm_, s.y + 0.12f * ppm_}, b->size().x * 0.6f * ppm_, kShadow);
            disc(s, b->size().x * 0.6f * ppm_, {240, 120, 20, 255});
            disc(s, b->size().x * 0.38f * ppm_, kWhite);
            disc(s, b->size().x * 0.2f * ppm_, {240, 120, 20, 255});
        } else if (parked) {
            // Parked in a painted bay.
            Vec3 rt = o->right(), fw = o->forward();
            float bw = b->size().x + 0.9f, bl = b->size().z + 1.2f, t = 0.15f;
            SDL_Color paint = with_alpha(kWhite, 150);
            for (float side : {-1.f, 1.f}) {
                world_box(c + rt * (side * bw / 2), rt, fw, t, bl, paint);
                world_box(c + fw * (side * bl / 2), rt, fw, bw, t, paint);
            }
            draw_car(c, rt, fw, b->size().x, b->size().z, name_colour(o->name));
        } else if (o->tag() == "engel") {
            draw_tower(c, o->right(), o->forward(), b->size().x, b->size().z);
        } else {
            world_box(c + Vec3{0.3f, 0, -0.3f}, o->right(), o->forward(), b->size().x, b->size().z,
                      kShadow);
            world_box(c, o->right(), o->forward(), b->size().x, b->size().z, {180, 170, 150, 255});
            world_box(c, o->right(), o->forward(), std::max(0.f, b->size().x - 0.2f),
                      std::max(0.f, b->size().z - 0.2f), {150, 140, 122, 255});
        }
    }
    for (auto* o : w.lights) {
        auto* l = o->get<engine::Light>();
        if (!l->enabled()) continue;
        disc(world_to_screen(o->position()), 0.3f * ppm_, with_alpha(rgba(l->color), 220));
    }

    ScopeView::ground(*this, rt, w.people, w.scopes);

    for (auto* o : w.vehicles) {
        if (auto* pc = comp<PlaneController>(*o, "PlaneController"))
            draw_plane(*o, *pc);
        else
            draw_vehicle(*o);
    }
    // After dark the lamps light the street again, adding their light to what lies there,
    // and the cars' headlamps the road ahead of them; by day the sun outshines both.
    wash_ = {0, 0, 0, 0};
    if (night_ && detail_ >= 1) {
        for (auto* o : w.lamps) {
            auto* l = o->get<engine::Light>();
            if (!l || !l->enabled() || !in_view(o->position(), o->position(), 10)) continue;
            glow(world_to_screen(o->position()), 11 * ppm_, {120, 102, 56, 255});
        }
    }
    if (night_)
        for (auto* o : w.vehicles)
            if (!has(*o, "PlaneController")) draw_car_lights(*o);

    for (auto* o : w.walkers) draw_walker(*o);
    for (auto* o : w.signals) draw_signal(*o);

    // Street lamps: the lamp's head over its post, its glass bright while lit (and glowing
    // after dark), grey while out.
    for (auto* o : w.lamps) {
        auto* l = o->get<engine::Light>();
        if (!in_view(o->position(), o->position(), 2)) continue;
        const bool lit = l && l->enabled();
        SDL_FPoint s = world_to_screen(o->position());
        disc({s.x + 0.3f * ppm_, s.y + 0.3f * ppm_}, 0.5f * ppm_, kShadow);
        disc(s, 0.55f * ppm_, {62, 64, 70, 255});
        if (lit && night_) glow(s, 1.6f * ppm_, {255, 226, 150, 255});
        disc(s, 0.33f * ppm_, lit ? SDL_Color{255, 240, 180, 255} : SDL_Color{150, 152, 150, 255});
    }
}

bool Renderer::in_view(Vec3 a, Vec3 b, float margin) const {
    SDL_FPoint p = world_to_screen(a), q = world_to_screen(b);
    float m = margin * ppm_;
    return std::max(p.x, q.x) >= -m && std::min(p.x, q.x) <= static_cast<float>(out_w_) + m &&
           std::max(p.y, q.y) >= -m && std::min(p.y, q.y) <= static_cast<float>(out_h_) + m;
}

void Renderer::frame_lot(const SceneObject& car, Vec3 lo, Vec3 hi) {
    // What the player sees of a level is the band between the interface's bar along the top
    // and the ad banner's strip along the bottom. The vehicle sits low in that band, so the
    // way ahead and the spot show; the view keeps to the level's lot (its solid things and
    // zones, a few metres round): a lot that fits the band shows whole and still, one longer
    // than the band shows up to its ends and no further, so its end behind the car is above
    // the banner, never under it.
    const float mid = static_cast<float>(out_h_) / 2, top = 84 * scale_,
                bottom = banner_rect(canvas_).y * scale_;
    const float above = (mid - top) / ppm_, below = (bottom - mid) / ppm_;  // metres
    camera_.z = car.position().z + (top + 0.62f * (bottom - top) - mid) / ppm_;
    if (lo.z > hi.z) return;
    constexpr float kRound = 3;
    const float low = lo.z - kRound, high = hi.z + kRound;
    if (high - low <= above + below)
        camera_.z = (low + high) / 2 - (above - below) / 2;
    else
        camera_.z = std::clamp(camera_.z, low + below, high - above);
}

void Renderer::follow_in_city(const engine::Runtime& rt, const SceneObject& car) {
    // The city's streets run every way: the view looks ahead along the car's way over the
    // ground (behind it when reversing), from 60 km/h on nearly halfway from the middle to
    // the picture's edge, and draws out to three quarters of the scale at 110 km/h, so a
    // junction or a turning shows in time. Both ease in over about half a second, so a knock
    // against a wall does not jolt the picture; a new car, or a first picture, starts where
    // they settle.
    Vec3 v = car.get<engine::Rigidbody>() ? car.get<engine::Rigidbody>()->velocity() : Vec3{};
    v.y = 0;
    const float speed = v.length();
    const float zoom = 1 - 0.25f * std::clamp((speed - 12) / 18, 0.f, 1.f);
    const float half_w = static_cast<float>(out_w_) / 2 / (ppm_ * zoom),
                half_h = static_cast<float>(out_h_) / 2 / (ppm_ * zoom);
    Vec3 lead;
    if (speed > 0.5f) {
        const float k = std::clamp(speed / 16.7f, 0.f, 1.f) / speed;
        lead = {v.x * k * 0.45f * half_w, 0, v.z * k * 0.42f * half_h};
    }
    const double now = rt.time().unscaled_time;
    const double since = now - follow_.time;
    if (follow_.car != &car || follow_.time < 0 || since < 0 || since > 1) {
        follow_ = {&car, now, lead, zoom};
    } else {
        const float ease = 1 - std::exp(-static_cast<float>(since) / 0.5f);
        follow_.lead = follow_.lead + (lead - follow_.lead) * ease;
        follow_.zoom += (zoom - follow_.zoom) * ease;
        follow_.time = now;
    }
    ppm_ *= follow_.zoom;
    camera_ = car.position() + follow_.lead;
}

void Renderer::draw_roads(const World& w) {
    // Roads along the traffic lanes and the town's streets: pavements with their kerbs, the
    // asphalt, then the markings, then the junction boxes over them. Lanes run on the right,
    // so a lane's left edge is the middle of its road.
    constexpr float kHalf = 3.25f, kKerbWidth = 0.3f, kPavement = 4.25f;
    auto segments = [](const TrafficLane& lane, auto&& each) {
        size_t n = lane.points.size();
        if (n < 2) return;
        for (size_t i = 0; i + 1 < n + (lane.loop ? 1 : 0); ++i)
            each(lane.points[i], lane.points[(i + 1) % n]);
    };
    // A street piece of the town: a box along its longer side, the width across it.
    auto street_axes = [](const SceneObject& o, Vec3& along, float& len, float& wide) {
        Vec3 s = o.local_scale();
        bool long_x = s.x >= s.z;
        along = long_x ? o.right() : o.forward();
        len = long_x ? s.x : s.z;
        wide = long_x ? s.z : s.x;
    };
    // Each layer once over every road, so a pavement never covers a neighbouring road.
    for (auto [grow, col] : {std::pair{kKerbWidth + kPavement, kSidewalk},
                             std::pair{kKerbWidth, kKerb}, std::pair{0.f, kAsphalt}}) {
        for (auto* o : w.lanes) {
            auto* lane = comp<TrafficLane>(*o, "TrafficLane");
            if (!lane) continue;
            float half = kHalf + grow;
            segments(*lane, [&](Vec3 a, Vec3 b) {
                if (!in_view(a, b, half)) return;
                SDL_FPoint sa = world_to_screen(a);
                line(sa, world_to_screen(b), 2 * half * ppm_, col);
                disc(sa, half * ppm_, col);
            });
        }
        for (auto* o : w.streets) {
            Vec3 along;
            float len, wide;
            street_axes(*o, along, len, wide);
            Vec3 c = o->position(), a = c - along * (len / 2), b = c + along * (len / 2);
            if (!in_view(a, b, wide / 2 + grow)) continue;
            line(world_to_screen(a), world_to_screen(b), (wide + 2 * grow) * ppm_,
                 grow > 0 ? col : material_colour(*o));
        }
    }
    for (auto* o : w.streets) {
        // The street's middle line, dashed.
        Vec3 along;
        float len, wide;
        street_axes(*o, along, len, wide);
        Vec3 c = o->position();
        if (detail_ < 1 || !in_view(c - along * (len / 2), c + along * (len / 2), wide)) continue;
        for (float k = -len / 2 + 1.5f; k + 3 <= len / 2; k += 6)
            line(world_to_screen(c + along * k), world_to_screen(c + along * (k + 3)),
                 std::max(1.f, 0.15f * ppm_), with_alpha(kWhite, 210));
    }
    for (auto* o : w.lanes) {
        auto* lane = comp<TrafficLane>(*o, "TrafficLane");
        if (!lane) continue;
        segments(*lane, [&](Vec3 a, Vec3 b) {
            Vec3 d = b - a;
            d.y = 0;
            float len = d.length();
            if (len < 8 || detail_ < 1 || !in_view(a, b, kHalf))
                return;  // turns and the loop's ends; lane markings
            Vec3 u = d * (1 / len), left{-u.z, 0, u.x};
            // The edge line by the kerb.
            Vec3 edge = right_of(u) * (kHalf - 0.35f);
            line(world_to_screen(a + edge), world_to_screen(b + edge), std::max(1.f, 0.12f * ppm_),
                 with_alpha(kWhite, 150));
            // Dashes anchored to the world, so the two lanes of a road draw the same ones.
            constexpr float kPeriod = 6, kDash = 3;
            Vec3 mid = left * 2.5f;
            float s0 = a.x * u.x + a.z * u.z;
            for (float k = std::ceil((s0 + kDash / 2) / kPeriod) * kPeriod;
                 k + kDash / 2 <= s0 + len; k += kPeriod) {
                Vec3 p = a + u * (k - s0) + mid;
                line(world_to_screen(p - u * (kDash / 2)), world_to_screen(p + u * (kDash / 2)),
                     std::max(1.f, 0.15f * ppm_), with_alpha(kWhite, 210));
            }
        });
    }
    for (auto* o : w.zones) {
        auto* b = o->get<engine::BoxCollider>();
        world_box(o->position() + b->center(), o->right(), o->forward(), b->size().x + 4,
                  b->size().z + 4, kAsphalt);
    }
    // A stop line across the lane where its cars wait for the lights, from the road's middle
    // to the kerb.
    for (auto* o : w.lanes) {
        auto* lane = comp<TrafficLane>(*o, "TrafficLane");
        if (!lane || lane->points.size() < 2) continue;
        size_t n = lane->points.size();
        for (int stop : lane->stops) {
            if (stop < 0 || static_cast<size_t>(stop) >= n || (stop == 0 && !lane->loop)) continue;
            Vec3 p = lane->points[static_cast<size_t>(stop)];
            Vec3 d = p - lane->points[(static_cast<size_t>(stop) + n - 1) % n];
            d.y = 0;
            float len = d.length();
            if (len < 1e-3f || !in_view(p, p, kHalf)) continue;
            Vec3 u = d * (1 / len), r = right_of(u);
            line(world_to_screen(p - r * 2.5f), world_to_screen(p + r * (kHalf - 0.3f)),
                 std::max(1.5f, 0.5f * ppm_), kWhite);
        }
    }
    for (auto* o : w.paths) {
        auto* path = comp<WalkPath>(*o, "WalkPath");
        if (!path || path->points.size() < 2) continue;
        size_t n = path->points.size();
        for (size_t i = 0; i + 1 < n + (path->loop ? 1 : 0); ++i) {
            Vec3 a = path->points[i], b = path->points[(i + 1) % n];
            if (!in_view(a, b, 3)) continue;
            bool crossing = std::find(path->crossings.begin(), path->crossings.end(),
                                      static_cast<int>(i)) != path->crossings.end();
            if (!crossing) {
                // A pavement with a kerb.
                line(world_to_screen(a), world_to_screen(b), 2.6f * ppm_, kKerb);
                line(world_to_screen(a), world_to_screen(b), 2.2f * ppm_, kSidewalk);
                continue;
            }
            // Zebra stripes across the road.
            Vec3 d = b - a;
            float len = d.length();
            if (len < 0.1f) continue;
            Vec3 u = d * (1 / len);
            for (float t = 0.3f; t < len; t += 1.0f)
                line(world_to_screen(a + u * t), world_to_screen(a + u * (t + 0.5f)), 3 * ppm_,
                     kWhite);
        }
    }
}

void Renderer::draw_ground(const SceneObject& o) {
    // A lawn inside its hedge, or paving inside a kerb with its slabs' joints.
    Vec3 s = o.local_scale(), c = o.position(), rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    if (!in_view(c, c, std::max(s.x, s.z) / 2)) return;
    SDL_Color col = material_colour(o);
    bool lawn = mesh(o)->materials[0]->name == "Lawn";
    float rim = lawn ? 0.9f : 0.3f;
    world_box(c, rt, fw, s.x, s.z, lawn ? shade(col, 0.72f) : kKerb);
    world_box(c, rt, fw, s.x - 2 * rim, s.z - 2 * rim, col);
    if (lawn || detail_ < 2) return;
    SDL_Color joint = shade(col, 0.9f);
    for (float x = -s.x / 2 + 3; x < s.x / 2 - 1; x += 3)
        world_box(c + rt * x, rt, fw, 0.08f, s.z - 2 * rim, joint);
    for (float z = -s.z / 2 + 3; z < s.z / 2 - 1; z += 3)
        world_box(c + fw * z, rt, fw, s.x - 2 * rim, 0.08f, joint);
}

void Renderer::draw_building(const SceneObject& o) {
    // A building seen from high above: its shadow on the ground, the walls that show as it
    // leans away from the middle of the view (the taller, the more), the roof on top: a
    // pitched one in two slopes about its ridge, or a flat one inside its parapet with a
    // plant room.
    constexpr float kEye = 260;  // metres above the ground the view is seen from
    Vec3 s = o.local_scale(), c = o.position(), rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    float w = s.x, l = s.z, h = std::clamp(s.y, 0.f, kEye / 2);
    if (!in_view(c, c, std::max(w, l) / 2 + h * 0.5f)) return;
    const std::string& name = mesh(o)->materials[0]->name;
    bool flat = name.starts_with("FlatRoof");
    SDL_Color roof = material_colour(o);

    Vec3 base[4] = {c - rt * (w / 2) - fw * (l / 2), c + rt * (w / 2) - fw * (l / 2),
                    c + rt * (w / 2) + fw * (l / 2), c - rt * (w / 2) + fw * (l / 2)};
    // The shadow: the footprint swept along the sun's shadow, a convex hexagon.
    {
        Vec3 sh = kSunShadow * h;
        SDL_FPoint pts[8];
        for (int i = 0; i < 4; ++i) {
            pts[i] = world_to_screen(base[i]);
            pts[i + 4] = world_to_screen(base[i] + sh);
        }
        hull(pts, kShadow);
    }

    // The roof is the footprint grown about the view's middle.
    float lean = h / (kEye - h);
    Vec3 mid = c + Vec3{c.x - camera_.x, 0, c.z - camera_.z} * lean;
    float rw = w * (1 + lean), rl = l * (1 + lean);
    Vec3 top[4];
    for (int i = 0; i < 4; ++i)
        top[i] = base[i] + Vec3{base[i].x - camera_.x, 0, base[i].z - camera_.z} * lean;
    // Walls facing away from the view first; those facing it cover them. The side the sun
    // shines on is the lighter.
    const Vec3 to_sun{-0.7071f, 0, 0.7071f};
    SDL_Color wall = flat ? SDL_Color{118, 132, 150, 255} : SDL_Color{206, 192, 168, 255};
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            // The corners run anticlockwise seen from above: outwards is to an edge's right.
            Vec3 e = base[j] - base[i], out = right_of(e * (1 / std::max(1e-3f, e.length())));
            Vec3 m = (base[i] + base[j]) * 0.5f, to_eye = camera_ - m;
            bool facing = out.x * to_eye.x + out.z * to_eye.z > 0;
            if (facing != (pass == 1)) continue;
            float sun = out.x * to_sun.x + out.z * to_sun.z;
            SDL_FPoint q[4] = {world_to_screen(base[i]), world_to_screen(base[j]),
                               world_to_screen(top[j]), world_to_screen(top[i])};
            quad(q, shade(wall, 0.72f + 0.22f * sun));
        }

    world_box(mid, rt, fw, rw + 0.3f, rl + 0.3f, with_alpha(kInk, 200));  // the eaves' edge
    if (flat) {
        world_box(mid, rt, fw, rw, rl, shade(roof, 0.78f));
        float inset = std::min(0.8f, std::min(rw, rl) * 0.15f);
        world_box(mid, rt, fw, rw - 2 * inset, rl - 2 * inset, roof);
        // A plant room somewhere on the roof, by the building's name.
        size_t hash = std::hash<std::string>{}(o.name);
        float fx = static_cast<float>(hash % 7) / 3 - 1,
              fz = static_cast<float>(hash / 7 % 7) / 3 - 1;
        float bw = std::min(3.5f, rw * 0.3f), bl = std::min(3.f, rl * 0.3f);
        Vec3 at =
            mid + rt * (fx * (rw / 2 - inset - bw / 2)) + fw * (fz * (rl / 2 - inset - bl / 2));
        world_box(at + kSunShadow * 1.5f, rt, fw, bw, bl, kShadow);
        world_box(at, rt, fw, bw, bl, shade(roof, 0.62f));
        world_box(at, rt, fw, bw * 0.7f, bl * 0.7f, shade(roof, 0.7f));
        return;
    }
    // Two slopes about a ridge along the longer side; the one facing the sun the lighter.
    bool ridge_x = w >= l;
    Vec3 across = ridge_x ? fw : rt;
    float half = (ridge_x ? rl : rw) / 2;
    for (float side : {-1.f, 1.f}) {
        Vec3 n = across * side;
        float sun = n.x * to_sun.x + n.z * to_sun.z;
        world_box(mid + across * (side * half / 2), rt, fw, ridge_x ? rw : half,
                  ridge_x ? half : rl, shade(roof, sun > 0 ? 1.08f : 0.74f));
    }
    world_box(mid, rt, fw, ridge_x ? rw : 0.3f, ridge_x ? 0.3f : rl, shade(roof, 0.55f));
}

void Renderer::draw_tree(const SceneObject& o) {
    // A crown from above: its shadow, the crown and the light on its sunny side.
    Vec3 s = o.local_scale(), c = o.position();
    float r = s.x / 2;
    if (!in_view(c, c, r + s.y * 0.4f)) return;
    SDL_Color col = material_colour(o);
    disc(world_to_screen(c + kSunShadow * (s.y * 0.6f)), r * ppm_, kShadow);
    disc(world_to_screen(c), r * ppm_, shade(col, 0.7f));
    disc(world_to_screen(c + Vec3{-0.12f, 0, 0.12f} * r), r * 0.8f * ppm_, col);
    disc(world_to_screen(c + Vec3{-0.3f, 0, 0.3f} * r), r * 0.38f * ppm_, shade(col, 1.25f));
}

void Renderer::draw_fields() {
    // Farmland under a flight, in large patches tied to the ground, so the plane's speed shows.
    constexpr float kPatch = 120;
    float half_w = static_cast<float>(out_w_) / 2 / ppm_,
          half_h = static_cast<float>(out_h_) / 2 / ppm_;
    float x0 = std::floor((camera_.x - half_w) / kPatch),
          x1 = std::ceil((camera_.x + half_w) / kPatch);
    float z0 = std::floor((camera_.z - half_h) / kPatch),
          z1 = std::ceil((camera_.z + half_h) / kPatch);
    static constexpr SDL_Color tones[] = {
        {66, 104, 56, 255}, {84, 116, 60, 255}, {104, 120, 62, 255}, {60, 96, 58, 255}};
    for (float i = x0; i < x1; ++i)
        for (float j = z0; j < z1; ++j) {
            auto h = static_cast<unsigned>(static_cast<int>(i) * 73856093 ^
                                           static_cast<int>(j) * 19349663);
            Vec3 c{(i + 0.5f) * kPatch, 0, (j + 0.5f) * kPatch};
            world_box(c, {1, 0, 0}, {0, 0, 1}, kPatch - 4, kPatch - 4, tones[h % std::size(tones)]);
        }
}

void Renderer::draw_flight(const PlaneController* plane, const std::vector<PlaneCourse*>& courses) {
    // Runways: asphalt with a dashed centre line and threshold stripes at both ends; a
    // course's landing zone framed in green with its touchdown marks.
    std::vector<const SceneObject*> runways, zones;
    if (plane)
        for (const auto& r : plane->runways)
            if (const SceneObject* o = r.get(); o && o->active_in_hierarchy()) runways.push_back(o);
    for (const PlaneCourse* c : courses) {
        const SceneObject* zone = c->landingZone.get();
        if (!zone) continue;
        zones.push_back(zone);
        if (std::find(runways.begin(), runways.end(), zone) == runways.end())
            runways.push_back(zone);
    }
    for (const SceneObject* o : runways) {
        auto* b = o->get<engine::BoxCollider>();
        if (!b) continue;
        Vec3 c = o->position() + o->rotation().rotate(b->center());
        Vec3 rt = o->right(), fw = o->forward();
        float wd = b->size().x, ln = b->size().z;
        world_box(c, rt, fw, wd + 6, ln + 6, {150, 150, 140, 255});  // the shoulders
        world_box(c, rt, fw, wd, ln, {70, 72, 76, 255});
        for (float t = -ln / 2 + 30; t < ln / 2 - 30; t += 24)
            world_box(c + fw * t, rt, fw, 0.9f, 12, kWhite);
        for (float end : {-1.f, 1.f})
            for (float x = -wd / 2 + 2.5f; x < wd / 2 - 1.5f; x += 3)
                world_box(c + fw * (end * (ln / 2 - 8)) + rt * (x + 0.75f), rt, fw, 1.5f, 10,
                          kWhite);
        if (std::find(zones.begin(), zones.end(), o) == zones.end()) continue;
        const SDL_Color green = kLanding;
        for (float side : {-1.f, 1.f}) {
            world_box(c + rt * (side * (wd / 2 + 2)), rt, fw, 1.5f, ln + 4, green);
            world_box(c + fw * (side * (ln / 2 + 2)), rt, fw, wd + 5.5f, 1.5f, green);
            world_box(c + fw * (-ln / 2 + 45) + rt * (side * wd / 4), rt, fw, 3, 20, kWhite);
        }
        SDL_FPoint s = world_to_screen(c - fw * (ln / 2 - 70));
        text("LAND", {s.x - 20 * ppm_, s.y - 6 * ppm_, 40 * ppm_, 12 * ppm_}, green, 0, 7 * ppm_);
    }

    for (const PlaneCourse* c : courses) draw_rings(*c);
}

void Renderer::draw_rings(const PlaneCourse& course) {
    // Those still to fly, the next one bright and larger, the later ones faint.
    for (size_t i = static_cast<size_t>(std::max(0, course.passed)); i < course.rings.size(); ++i) {
        const SceneObject* o = course.rings[i].get();
        auto* b = o ? o->get<engine::BoxCollider>() : nullptr;
        if (!b) continue;
        bool next = static_cast<int>(i) == course.passed;
        SDL_FPoint s = world_to_screen(o->position() + o->rotation().rotate(b->center()));
        float r = b->size().x / 2 * ppm_;
        SDL_Color col = next ? SDL_Color{255, 200, 40, 255} : SDL_Color{255, 255, 255, 90};
        ring({s.x + 6 * ppm_, s.y + 6 * ppm_}, r, 1.6f * ppm_, kShadow);
        if (next) ring(s, r + 2.2f * ppm_, 1.2f * ppm_, {255, 230, 120, 90});
        ring(s, r, (next ? 2.4f : 1.4f) * ppm_, col);
        if (next && !course.over) pointer_to(s, col);
        text(std::to_string(i + 1), {s.x - r, s.y - r, 2 * r, 2 * r}, col, 0,
             std::max(10.f, r * 0.7f));
    }
    // Every ring flown: the arrow leads to the landing zone.
    const SceneObject* zone = course.landingZone.get();
    if (!course.over && zone && course.passed >= static_cast<int>(course.rings.size()))
        pointer_to(world_to_screen(zone->position()), kLanding);
}

void Renderer::pointer_to(SDL_FPoint p, SDL_Color col) {
    // An arrow at the edge of the view towards a point beyond it, clear of the bars of the
    // interface at the top and of the ad banner at the bottom.
    float s = scale_, left = 40 * s, right = static_cast<float>(out_w_) - 40 * s, top = 215 * s,
          bottom = static_cast<float>(out_h_) - 115 * s;
    if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) return;
    SDL_FPoint c{(left + right) / 2, (top + bottom) / 2};
    float dx = p.x - c.x, dy = p.y - c.y;
    float k = std::min((right - left) / 2 / std::max(1e-3f, std::fabs(dx)),
                       (bottom - top) / 2 / std::max(1e-3f, std::fabs(dy)));
    SDL_FPoint at{c.x + dx * k, c.y + dy * k};
    float len = std::sqrt(dx * dx + dy * dy), ux = dx / len, uy = dy / len, a = 22 * s;
    SDL_FPoint tri[4] = {
        {at.x + ux * a, at.y + uy * a},
        {at.x - ux * a * 0.6f - uy * a * 0.7f, at.y - uy * a * 0.6f + ux * a * 0.7f},
        {at.x - ux * a * 0.2f, at.y - uy * a * 0.2f},
        {at.x - ux * a * 0.6f + uy * a * 0.7f, at.y - uy * a * 0.6f - ux * a * 0.7f}};
    quad(tri, kInk);
    for (auto& q : tri) q = {at.x + (q.x - at.x) * 0.8f, at.y + (q.y - at.y) * 0.8f};
    quad(tri, col);
}

void Renderer::draw_marked(const SceneObject& o) {
    // A trigger box the level gives a look: a pad of road ("Road"), a crate to pick up
    // ("engel"), else a zone painted in its material's colour.
    auto* b = o.get<engine::BoxCollider>();
    Vec3 c = o.position() + o.rotation().rotate(b->center());
    Vec3 rt = o.right(), fw = o.forward();
    float wd = b->size().x, ln = b->size().z;
    SDL_Color col = rgba(mesh(o)->materials[0]->color);
    if (has(o, "ParkingTrigger")) {
        draw_bay(o);
        return;
    }
    if (o.tag() == "Road") {
        world_box(c, rt, fw, wd, ln, kAsphalt);
        return;
    }
    if (o.tag() == "engel") {
        world_box(c + Vec3{0.2f, 0, -0.2f}, rt, fw, wd, ln, kShadow);
        world_box(c, rt, fw, wd, ln, shade(col, 0.6f));
        world_box(c, rt, fw, wd * 0.84f, ln * 0.84f, col);
        for (float side : {-1.f, 1.f})  // the lid's planks
            world_box(c + rt * (side * wd * 0.21f), rt, fw, wd * 0.06f, ln * 0.84f,
                      shade(col, 0.7f));
        return;
    }
    world_box(c, rt, fw, wd, ln, with_alpha(col, 50));
    float t = std::min(0.25f, std::min(wd, ln) * 0.08f);
    for (float side : {-1.f, 1.f}) {
        world_box(c + rt * (side * (wd - t) / 2), rt, fw, t, ln, with_alpha(col, 190));
        world_box(c + fw * (side * (ln - t) / 2), rt, fw, wd, t, with_alpha(col, 190));
    }
}

void Renderer::draw_bay(const SceneObject& o) {
    // Blue paint inside a bold yellow line, a parking sign in the middle; green while the
    // car waits in it. Reflective paint: it reads as well by night.
    auto* b = o.get<engine::BoxCollider>();
    Vec3 c = o.position() + o.rotation().rotate(b->center());
    Vec3 rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    const float wd = b->size().x, ln = b->size().z;
    if (!in_view(c, c, std::max(wd, ln))) return;
    // A lay-by cut into the pavement where the bay lies off the road.
    world_box(c, rt, fw, wd + 0.3f, ln + 0.3f, kKerb);
    world_box(c, rt, fw, wd, ln, kAsphalt);
    const SDL_Color saved = wash_;
    wash_ = {0, 0, 0, 0};
    auto* trigger = comp<ParkingTrigger>(o, "ParkingTrigger");
    const engine::SceneObject* waiting = trigger ? trigger->bekle.get() : nullptr;
    const bool in = waiting && waiting->active_in_hierarchy();
    const SDL_Color paint = in ? SDL_Color{50, 190, 80, 255} : SDL_Color{40, 100, 205, 255};
    const SDL_Color edge = in ? SDL_Color{150, 255, 160, 255} : SDL_Color{255, 210, 40, 255};
    world_box(c, rt, fw, wd, ln, with_alpha(paint, 140));
    const float t = std::min(0.35f, std::min(wd, ln) * 0.12f);
    for (float side : {-1.f, 1.f}) {
        world_box(c + rt * (side * (wd - t) / 2), rt, fw, t, ln, edge);
        world_box(c + fw * (side * (ln - t) / 2), rt, fw, wd - 2 * t, t, edge);
    }
    const float sign = std::min(wd, ln) * 0.6f;
    world_box(c, rt, fw, sign, sign, kWhite);
    world_box(c, rt, fw, sign * 0.84f, sign * 0.84f, paint);
    SDL_FPoint s = world_to_screen(c);
    const float px = sign * ppm_;
    text("P", {s.x - px / 2, s.y - px / 2, px, px}, kWhite, 0, px * 0.8f);
    wash_ = saved;
}

void Renderer::draw_helicopter(const SceneObject& o) {
    // A helicopter hovering over the fields: its shadow, tail boom, cabin and rotor disc.
    auto* b = o.get<engine::BoxCollider>();
    // Drawn twice its size, as the plane is larger than life.
    float span = (b ? std::max(b->size().x, b->size().z) : 12) * 2;
    Vec3 c = o.position() + (b ? o.rotation().rotate(b->center()) : Vec3{});
    Vec3 rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    float k = span / 12;
    auto body = [&](Vec3 at, SDL_Color cabin, SDL_Color boom) {
        world_box(at - fw * (5 * k), rt, fw, 0.7f * k, 7 * k, boom);
        world_box(at - fw * (8.3f * k), rt, fw, 2.6f * k, 0.5f * k, boom);
        world_poly(at, rt, fw,
                   {{0, 3 * k},
                    {1.4f * k, 2 * k},
                    {1.6f * k, -1.2f * k},
                    {0.8f * k, -2.4f * k},
                    {-0.8f * k, -2.4f * k},
                    {-1.6f * k, -1.2f * k},
                    {-1.4f * k, 2 * k}},
                   cabin);
    };
    body(c + Vec3{0.35f, 0, -0.35f} * 18, kShadow, kShadow);
    body(c, {200, 40, 40, 255}, {170, 30, 30, 255});
    world_poly(
        c, rt, fw,
        {{-0.9f * k, 2.6f * k}, {0.9f * k, 2.6f * k}, {1.1f * k, 1.2f * k}, {-1.1f * k, 1.2f * k}},
        {40, 60, 90, 255});  // the canopy
    SDL_FPoint s = world_to_screen(c);
    disc(s, span / 2 * ppm_, {230, 230, 230, 40});
    ring(s, span / 2 * ppm_, std::max(1.f, 0.2f * ppm_), {230, 230, 230, 120});
    for (float a : {0.6f, 2.17f}) {
        Vec3 d = rt * std::cos(a) + fw * std::sin(a);
        line(world_to_screen(c - d * (span / 2)), world_to_screen(c + d * (span / 2)),
             std::max(1.5f, 0.35f * ppm_), {30, 30, 34, 220});
    }
    disc(s, std::max(2.f, 0.5f * ppm_), kInk);
    pointer_to(s, {255, 200, 40, 255});  // where to fly
}

void Renderer::draw_tower(Vec3 c, Vec3 rt, Vec3 fw, float w, float l) {
    // A tall mast seen from above: a long shadow, a striped roof and a red beacon.
    Vec3 away = Vec3{0.6f, 0, -0.6f} * (std::max(w, l) * 1.6f);
    line(world_to_screen(c), world_to_screen(c + away), std::min(w, l) * 1.2f * ppm_, kShadow);
    world_box(c + away, rt, fw, w, l, kShadow);
    world_box(c, rt, fw, w + 1, l + 1, kInk);
    world_box(c, rt, fw, w, l, {200, 60, 50, 255});
    world_box(c, rt, fw, w * 0.7f, l * 0.7f, {235, 235, 230, 255});
    world_box(c, rt, fw, w * 0.4f, l * 0.4f, {200, 60, 50, 255});
    SDL_FPoint s = world_to_screen(c);
    disc(s, std::max(3.f, 0.12f * w * ppm_), {255, 60, 40, 110});
    disc(s, std::max(2.f, 0.05f * w * ppm_), {255, 220, 200, 255});
}

void Renderer::draw_plane(const SceneObject& o, const PlaneController& pc) {
    // A light aircraft drawn larger than life: its shadow on the ground falls further off and
    // the plane grows a little the higher it flies. The bank narrows the wings.
    Vec3 p = o.position();
    float alt = std::max(0.f, pc.altitude);
    float size = 3.f * (1 + 0.5f * alt / std::max(1.f, pc.ceiling));
    Vec3 fw = o.forward(), rt = o.right();
    fw.y = 0;
    rt.y = 0;
    SDL_Color paint{235, 235, 240, 255};
    if (const SceneObject* body = o.find("Body"))
        if (auto* m = mesh(*body);
            m && !m->materials.empty() && m->materials[0] && m->materials[0]->name != "Default")
            paint = rgba(m->materials[0]->color);
    auto shape = [&](Vec3 at, float k, SDL_Color body, SDL_Color wing, SDL_Color trim,
                     SDL_Color tips) {
        Vec3 f = fw * k, r = rt * k;
        world_poly(at, r, f, {{-2.7f, 1.0f}, {2.7f, 1.0f}, {3.0f, -0.8f}, {-3.0f, -0.8f}},
                   wing);  // wings
        for (float side : {-1.f, 1.f})
            world_poly(at, r, f,
                       {{side * 2.7f, 1.0f},
                        {side * 3.0f, -0.8f},
                        {side * 2.55f, -0.8f},
                        {side * 2.3f, 1.0f}},
                       tips);
        world_poly(at, r, f, {{-1.1f, -3.4f}, {1.1f, -3.4f}, {1.4f, -4.3f}, {-1.4f, -4.3f}},
                   wing);  // tailplane
        world_poly(at, r, f,
                   {{0, 3.4f},
                    {0.6f, 2.6f},
                    {0.68f, -0.8f},
                    {0.22f, -4.5f},
                    {-0.22f, -4.5f},
                    {-0.68f, -0.8f},
                    {-0.6f, 2.6f}},
                   body);  // fuselage
        // r and f carry the scale already.
        world_box(at - f * 3.6f, r, f, 0.16f, 1.6f, trim);  // the fin, edge on
        world_poly(at, r, f, {{-0.4f, 1.8f}, {0.4f, 1.8f}, {0.5f, 0.6f}, {-0.5f, 0.6f}},
                   trim);                                    // canopy
        world_box(at + f * 3.45f, r, f, 2.0f, 0.14f, trim);  // the propeller's blur
    };
    Vec3 ground = p + Vec3{0.35f, 0, -0.35f} * (alt + 1.5f);
    SDL_Color sh = with_alpha(kInk, static_cast<Uint8>(std::max(40.f, 110 - alt)));
    shape(ground, size * 0.95f, sh, sh, sh, sh);
    shape(p, size * 1.04f, kInk, kInk, kInk, kInk);
    shape(p, size, paint, shade(paint, 0.85f), {40, 60, 90, 255}, {210, 40, 40, 255});
    if (pc.crashed) {
        SDL_FPoint s = world_to_screen(p);
        disc(s, 3 * size * ppm_, {255, 120, 30, 150});
        disc(s, 1.6f * size * ppm_, {255, 220, 90, 200});
    }
}

void Renderer::draw_car(Vec3 c, Vec3 rt, Vec3 fw, float w, float l, SDL_Color paint) {
    // From above: a shadow, the body with softened corners, windscreen, roof, rear window and
    // side windows, lamps at both ends.
    const SDL_Color glass{38, 50, 68, 255};
    world_box(c + Vec3{0.18f, 0, -0.18f}, rt, fw, w, l, kShadow);
    float cx = w / 2, cz = l / 2, k = std::min(0.3f, w * 0.18f);
    auto body = [&](float grow, SDL_Color col) {
        float x = cx + grow, z = cz + grow;
        world_poly(c, rt, fw,
                   {{-x + k, z},
                    {x - k, z},
                    {x, z - k},
                    {x, -z + k},
                    {x - k, -z},
                    {-x + k, -z},
                    {-x, -z + k},
                    {-x, z - k}},
                   col);
    };
    body(0.07f, kInk);
    body(0, paint);
    world_poly(c, rt, fw,
               {{-cx * 0.78f, l * 0.22f},
                {cx * 0.78f, l * 0.22f},
                {cx * 0.9f, l * 0.04f},
                {-cx * 0.9f, l * 0.04f}},
               glass);  // windscreen
    world_box(c - fw * (l * 0.08f), rt, fw, w * 0.76f, l * 0.24f, shade(paint, 0.88f));  // roof
    world_poly(c, rt, fw,
               {{-cx * 0.9f, -l * 0.2f},
                {cx * 0.9f, -l * 0.2f},
                {cx * 0.74f, -l * 0.31f},
                {-cx * 0.74f, -l * 0.31f}},
               glass);  // rear window
    for (float side : {-1.f, 1.f})
        world_box(c + rt * (side * cx * 0.86f) - fw * (l * 0.08f), rt, fw, w * 0.07f, l * 0.24f,
                  glass);
    world_box(c + fw * (l * 0.33f), rt, fw, w * 0.5f, l * 0.02f, shade(paint, 0.8f));  // bonnet
    for (float side : {-1.f, 1.f}) {
        world_box(c + fw * (cz - 0.1f) + rt * (side * w * 0.32f), rt, fw, 0.35f, 0.15f,
                  {255, 250, 200, 255});
        world_box(c - fw * (cz - 0.1f) + rt * (side * w * 0.32f), rt, fw, 0.35f, 0.15f,
                  {200, 30, 30, 255});
    }
}

void Renderer::draw_vehicle(const SceneObject& o) {
    // Body in its paint, wheels with their rims, fitted items.
    auto* b = o.get<engine::BoxCollider>();
    float w = b ? b->size().x : 1.8f, l = b ? b->size().z : 4.2f;
    Vec3 c = o.position() + (b ? o.rotation().rotate({b->center().x, 0, b->center().z}) : Vec3{});
    Vec3 rt = o.right(), fw = o.forward();
    // Painted as its body is, or as the vehicle itself is where it has no body of its own
    // (the white van a mission has the player follow).
    SDL_Color paint = name_colour(o.name);
    const SceneObject* body = o.find("Body");
    if (auto* m = mesh(body ? *body : o); m && !m->materials.empty() && m->materials[0])
        paint = rgba(m->materials[0]->color);
    if (has(o, "BicycleRider")) {
        // A bicycle and its rider from above, larger than life as the walkers are, so a
        // cyclist shows among the cars: two wheels in line, the handlebar, the rider's arms
        // reaching for it, shoulders in the rider's colour and a head.
        constexpr float kLarger = 1.4f;
        const float bl = l * kLarger, k = kLarger;
        rt.y = fw.y = 0;
        world_box(c + kSunShadow * 0.8f, rt, fw, 0.5f * k, bl * 0.9f, kShadow);
        world_box(c, rt, fw, 0.1f * k, bl * 0.9f, kInk);
        for (float end : {-1.f, 1.f})
            world_box(c + fw * (end * bl * 0.3f), rt, fw, 0.16f * k, bl * 0.3f, kInk);
        world_box(c + fw * (bl * 0.3f), rt, fw, 0.9f * k, 0.12f * k, {150, 150, 155, 255});
        for (float side : {-1.f, 1.f})
            world_box(c + fw * (bl * 0.17f) + rt * (side * 0.4f * k), rt, fw, 0.14f * k, bl * 0.24f,
                      shade(paint, 0.9f));
        const Vec3 sr = rt * k, sf = fw * k;  // the rider's shoulders and head, scaled
        const Vec3 seat = c - fw * (bl * 0.05f);
        const SDL_Color shirt = shade(paint, 1.3f);
        world_poly(seat, sr, sf, {{-0.6f, 0.26f}, {0.6f, 0.26f}, {0.7f, -0.22f}, {-0.7f, -0.22f}},
                   kInk);
        world_poly(seat, sr, sf, {{-0.53f, 0.2f}, {0.53f, 0.2f}, {0.62f, -0.17f}, {-0.62f, -0.17f}},
                   shirt);
        disc(world_to_screen(seat + fw * 0.05f), 0.3f * k * ppm_, {70, 45, 30, 255});
        disc(world_to_screen(seat + fw * 0.12f), 0.2f * k * ppm_, {240, 200, 170, 255});
        return;
    }
    if (const SceneObject* wheels = o.find("Wheels")) {
        for (const auto& wheel : wheels->children()) {
            Vec3 wp = wheel->position();
            world_box(wp, rt, fw, 0.45f, 0.8f, {15, 15, 15, 255});
            for (const auto& rim : wheel->children())
                if (rim->active_self() && mesh(*rim) && !mesh(*rim)->materials.empty() &&
                    mesh(*rim)->materials[0])
                    world_box(wp, rt, fw, 0.25f, 0.45f, rgba(mesh(*rim)->materials[0]->color));
        }
    } else {
        for (float side : {-1.f, 1.f})
            for (float end : {-1.f, 1.f})
                world_box(c + rt * (side * (w / 2 - 0.12f)) + fw * (end * l * 0.32f), rt, fw, 0.4f,
                          0.72f, {15, 15, 15, 255});
    }
    draw_car(c, rt, fw, w, l, paint);
    // Fitted items: the chosen one of each kind past the first (the standard part).
    if (const SceneObject* items = o.find("Items")) {
        for (const auto& kind : items->children()) {
            int chosen = -1, i = 0;
            for (const auto& it : kind->children()) {
                if (it->active_self()) chosen = i;
                ++i;
            }
            if (chosen <= 0) continue;
            SDL_Color mark = name_colour(kind->name + std::to_string(chosen));
            if (kind->name == "Roofs")
                world_box(c - fw * (l * 0.05f), rt, fw, w * 0.6f, l * 0.22f, mark);
            else if (kind->name == "Guards")
                world_box(c + fw * (l / 2 + 0.12f), rt, fw, w * 0.9f, 0.22f, mark);
            else if (kind->name == "Exhausts")
                world_box(c - fw * (l / 2 + 0.15f) + rt * (w * 0.3f), rt, fw, 0.2f, 0.3f, mark);
            else if (kind->name == "Skins")
                world_box(c, rt, fw, w * 0.2f, l * 0.9f, with_alpha(mark, 200));
        }
    }
}

void Renderer::draw_car_lights(const SceneObject& o) {
    // Drawn over the night's wash: the lamps at full strength, the beams' light added to the
    // road ahead.
    auto* b = o.get<engine::BoxCollider>();
    float w = b ? b->size().x : 1.8f, l = b ? b->size().z : 4.2f;
    Vec3 c = o.position() + (b ? o.rotation().rotate({b->center().x, 0, b->center().z}) : Vec3{});
    Vec3 rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    if (!in_view(c, c, l + 14)) return;
    if (has(o, "BicycleRider")) {
        // A bicycle's lamp ahead and its reflector behind.
        glow(world_to_screen(c + fw * (l * 0.6f)), 0.9f * ppm_, {190, 185, 150, 255});
        glow(world_to_screen(c - fw * (l * 0.6f)), 0.6f * ppm_, {170, 20, 20, 255});
        return;
    }
    if (detail_ >= 1) glow_along(c + fw * (l / 2 + 6.5f), fw, 7.5f, w * 1.3f, {105, 98, 70, 255});
    for (float side : {-1.f, 1.f}) {
        Vec3 head = c + fw * (l / 2 - 0.1f) + rt * (side * w * 0.32f);
        Vec3 tail = c - fw * (l / 2 - 0.1f) + rt * (side * w * 0.32f);
        glow(world_to_screen(head), 0.8f * ppm_, {200, 190, 150, 255});
        glow(world_to_screen(tail), 0.7f * ppm_, {170, 20, 20, 255});
        world_box(head, rt, fw, 0.35f, 0.15f, {255, 252, 225, 255});
        world_box(tail, rt, fw, 0.35f, 0.15f, {255, 50, 45, 255});
    }
}

void Renderer::draw_walker(const SceneObject& o) {
    // A walker from above by state (idle, walking, running, fallen): shoulders and a head.
    std::string state = "idle";
    if (auto* w = comp<PedestrianWalker>(o, "PedestrianWalker")) state = w->animState;
    bool fallen = false;
    for (const auto& ch : o.children())
        if (auto* rb = ch->get<engine::Rigidbody>(); rb && !rb->is_kinematic()) fallen = true;
    if (auto* a = o.get<engine::Animator>(); a && a->state.find("all") != std::string::npos)
        fallen = true;
    SDL_FPoint s = world_to_screen(o.position());
    // Larger than life, so a walker shows among the cars and the town's roofs.
    constexpr float kLarger = 1.4f;
    float r = 0.6f * kLarger * ppm_;
    constexpr SDL_Color kSkin{240, 200, 170, 255}, kHair{70, 45, 30, 255};
    if (fallen) {
        line({s.x - r * 1.8f, s.y}, {s.x + r * 1.8f, s.y}, r * 1.1f, {200, 40, 40, 255});
        disc({s.x + r * 1.8f, s.y}, r * 0.6f, kSkin);
        return;
    }
    SDL_Color c = state == "run"    ? SDL_Color{240, 140, 30, 255}
                  : state == "walk" ? SDL_Color{60, 170, 230, 255}
                                    : SDL_Color{170, 120, 220, 255};
    Vec3 p = o.position(), rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    rt = rt * kLarger, fw = fw * kLarger;  // world_box and world_poly measure along these
    if (state != "idle") {
        // A stride: one foot ahead, one behind.
        float stride = state == "run" ? 0.55f : 0.35f;
        world_box(p + rt * 0.22f + fw * stride, rt, fw, 0.22f, 0.34f, kInk);
        world_box(p - rt * 0.22f - fw * stride, rt, fw, 0.22f, 0.34f, kInk);
    }
    disc({s.x + 0.15f * ppm_, s.y + 0.15f * ppm_}, r, kShadow);
    world_poly(p, rt, fw, {{-0.78f, 0.34f}, {0.78f, 0.34f}, {0.9f, -0.3f}, {-0.9f, -0.3f}}, kInk);
    world_poly(p, rt, fw, {{-0.7f, 0.27f}, {0.7f, 0.27f}, {0.8f, -0.24f}, {-0.8f, -0.24f}}, c);
    disc(s, r * 0.55f, kHair);
    disc(world_to_screen(p + fw * 0.08f), r * 0.36f, kSkin);
}

void Renderer::draw_signal(const SceneObject& o) {
    // A traffic light: its pole's shadow, a dark housing with a lamp per light, lit as its
    // views light them.
    std::vector<std::pair<SceneObject*, SDL_Color>> lamps_of;
    static const std::pair<const char*, SDL_Color> kinds[] = {{"Red", {235, 40, 35, 255}},
                                                              {"Yellow", {245, 200, 30, 255}},
                                                              {"Green", {40, 220, 80, 255}},
                                                              {"Arrow", {60, 230, 150, 255}}};
    for (const auto& [name, col] : kinds)
        if (SceneObject* l = o.find(name)) lamps_of.emplace_back(l, col);
    SDL_FPoint s = world_to_screen(o.position());
    float d = 0.9f * ppm_;
    float h = d * static_cast<float>(lamps_of.size()) + d * 0.3f;
    fill({s.x - d * 0.35f, s.y - h / 2 + d * 0.5f, d * 1.3f, h}, kShadow);
    fill({s.x - d * 0.72f, s.y - h / 2 - d * 0.07f, d * 1.44f, h + d * 0.14f}, {70, 72, 78, 255});
    fill({s.x - d * 0.65f, s.y - h / 2, d * 1.3f, h}, {18, 18, 20, 255});
    for (size_t i = 0; i < lamps_of.size(); ++i) {
        bool lit = lamp_lit(lamps_of[i].first);
        SDL_Color c = lit ? lamps_of[i].second : shade(lamps_of[i].second, 0.25f);
        SDL_FPoint p{s.x, s.y - h / 2 + d * 0.65f + d * static_cast<float>(i)};
        if (lit && night_ && detail_ >= 1)
            glow(p, d * 1.5f, c);  // a lit lens shines out into the dark
        else if (lit && detail_ >= 2)
            disc(p, d * 0.75f, with_alpha(c, 90));
        disc(p, d * 0.38f, c);
        if (lit) disc({p.x - d * 0.1f, p.y - d * 0.1f}, d * 0.12f, {255, 255, 255, 200});
    }
}

// --- the interface ------------------------------------------------------------------------

namespace {
constexpr SDL_Color kPanel{24, 30, 44, 225};
constexpr SDL_Color kButton{52, 110, 200, 255};
constexpr SDL_Color kButtonHover{72, 135, 230, 255};
constexpr SDL_Color kButtonDown{38, 80, 150, 255};
constexpr SDL_Color kButtonOff{85, 88, 96, 255};
constexpr SDL_Color kFieldBg{245, 246, 250, 255};
}  // namespace

void Renderer::draw_interface(engine::Runtime&, UiState& ui) {
    for (const auto& n : nodes_)
        if (n.visible) draw_widget(n, ui);
    // An open drop-down's list goes over everything else.
    for (const auto& n : nodes_) {
        if (!n.visible || n.object != ui.open_list) continue;
        auto* d = n.object->get<engine::Dropdown>();
        if (!d) continue;
        SDL_FRect r = px(n.rect);
        for (size_t i = 0; i < d->options.size(); ++i) {
            SDL_FRect o{r.x, r.y + r.h * static_cast<float>(i + 1), r.w, r.h};
            fill(o, static_cast<int>(i) == d->value ? SDL_Color{210, 225, 250, 255} : kFieldBg);
            frame(o, {120, 130, 150, 255}, 1);
            text(d->options[i], o, kInk, -1);
        }
    }
}

bool drawn_as_panel(const UiNode& n, const engine::UiRect& canvas) {
    return !n.widget && n.object->get<engine::Layout>() &&
           (n.rect.w < canvas.w - 1 || n.rect.h < canvas.h - 1);
}

void Renderer::draw_widget(const UiNode& n, UiState& ui) {
    SceneObject& o = *n.object;
    SDL_FRect r = px(n.rect);
    float s = scale_;
    if (!n.widget) {
        // A container with a rectangle of its own is a panel.
        if (drawn_as_panel(n, canvas_)) {
            fill(r, kPanel);
            frame(r, {90, 110, 150, 255}, 2 * s);
        }
        return;
    }
    bool parent_widget = o.parent() && engine::is_widget(*o.parent());
    if (auto* b = o.get<engine::Button>()) {
        SDL_Color c = !b->interactable   ? kButtonOff
                      : ui.pressed == &o ? kButtonDown
                      : ui.hovered == &o ? kButtonHover
                                         : kButton;
        // A button's own coloured picture is its face (a paint swatch).
        if (auto* im = o.get<engine::Image>();
            im && b->interactable && !(im->color == engine::Color{}))
            c = rgba(im->color);
        fill({r.x + 3 * s, r.y + 4 * s, r.w, r.h}, {0, 0, 0, 90});
        fill(r, c);
        fill({r.x, r.y, r.w, r.h * 0.45f}, with_alpha(kWhite, b->interactable ? 30 : 10));
        frame(r, shade(c, 0.6f), 2 * s);
        // A button without a label of its own shows its name.
        bool labelled = false;
        for (const auto& ch : o.children())
            if (ch->get<engine::Text>() && ch->active_self()) labelled = true;
        if (!labelled && !o.get<engine::Text>())
            text(o.name, r, b->interactable ? kWhite : SDL_Color{190, 190, 190, 255});
    }
    if (auto* im = o.get<engine::Image>()) {
        SDL_Color c = rgba(im->color);
        const std::string& sprite = im->sprite.name;
        SDL_FPoint m{r.x + r.w / 2, r.y + r.h / 2};
        float u = std::min(r.w, r.h) / 2;
        if (o.get<engine::Button>()) {
        } else if (sprite == "lock") {
            // A padlock: shackle over a body.
            disc({m.x, m.y - u * 0.2f}, u * 0.5f, {230, 180, 40, 255});
            disc({m.x, m.y - u * 0.2f}, u * 0.3f, {30, 40, 70, 255});
            fill({m.x - u * 0.65f, m.y - u * 0.15f, u * 1.3f, u * 0.95f}, {230, 180, 40, 255});
            disc({m.x, m.y + u * 0.25f}, u * 0.14f, kInk);
        } else if (sprite == "star" || sprite == "star_empty") {
            // Five points: a filled star, or an outline for one not earned.
            SDL_Color col =
                sprite == "star" ? SDL_Color{250, 205, 40, 255} : SDL_Color{90, 95, 110, 255};
            for (int k = 0; k < 5; ++k) {
                float a0 = -1.5708f + static_cast<float>(k) * 1.2566f;
                SDL_FPoint tip{m.x + std::cos(a0) * u, m.y + std::sin(a0) * u};
                SDL_FPoint l{m.x + std::cos(a0 - 0.6283f) * u * 0.4f,
                             m.y + std::sin(a0 - 0.6283f) * u * 0.4f};
                SDL_FPoint rr{m.x + std::cos(a0 + 0.6283f) * u * 0.4f,
                              m.y + std::sin(a0 + 0.6283f) * u * 0.4f};
                SDL_FPoint q[4] = {tip, rr, m, l};
                quad(q, col);
            }
        } else {
            float fill_amount = std::clamp(im->fillAmount, 0.f, 1.f);
            fill(r, with_alpha(shade(c, 0.3f), 120));
            fill({r.x, r.y, r.w * fill_amount, r.h}, c);
            if (!sprite.empty()) text(sprite, r, c.r + c.g + c.b > 400 ? kInk : kWhite);
        }
    }
    if (auto* ri = o.get<engine::RawImage>()) {
        fill(r, {200, 200, 205, 255});
        frame(r, kInk, 1);
        text(ri->texture.empty() ? o.name : std::filesystem::path(ri->texture).filename().string(),
             r, kInk);
    }
    if (auto* sl = o.get<engine::Slider>()) {
        float span = sl->maxValue - sl->minValue;
        float t = span > 0 ? (sl->value - sl->minValue) / span : 0;
        SDL_FRect track{r.x, r.y + r.h * 0.3f, r.w, r.h * 0.4f};
        fill(track, {40, 44, 54, 230});
        fill({track.x, track.y, track.w * t, track.h}, {70, 190, 110, 255});
        frame(track, {140, 150, 170, 255}, 1);
        if (sl->interactable) disc({r.x + r.w * t, r.y + r.h / 2}, r.h * 0.5f, kWhite);
    }
    if (auto* tg = o.get<engine::Toggle>()) {
        SDL_FRect box{r.x, r.y + (r.h - r.h * 0.8f) / 2, r.h * 0.8f, r.h * 0.8f};
        fill(box, kFieldBg);
        frame(box, kInk, 2 * s);
        if (tg->isOn)
            fill({box.x + box.w * 0.22f, box.y + box.h * 0.22f, box.w * 0.56f, box.h * 0.56f},
                 {40, 160, 80, 255});
        text(o.name, {r.x + box.w + 6 * s, r.y, r.w - box.w - 6 * s, r.h}, kWhite, -1);
    }
    if (auto* in = o.get<engine::InputField>()) {
        fill(r, in->interactable ? kFieldBg : SDL_Color{180, 180, 185, 255});
        frame(r, ui.focused == &o ? SDL_Color{50, 120, 230, 255} : SDL_Color{100, 105, 120, 255},
              2 * s);
        SDL_FRect tr{r.x + 4 * s, r.y, r.w - 8 * s, r.h};
        text(in->text, tr, kInk, -1);
        if (ui.focused == &o && std::fmod(ui.caret_clock, 1.0) < 0.6) {
            float tw = 0;
            if (!in->text.empty()) {
                int pts = std::max(8, static_cast<int>(std::min(r.h * 0.6f, 30 * scale_)));
                tw = static_cast<float>(text_texture(in->text, pts, kInk).w);
            }
            float cx = std::min(tr.x + 6 + tw + 1, r.x + r.w - 4 * s);
            fill({cx, r.y + r.h * 0.2f, std::max(1.f, 2 * s), r.h * 0.6f}, kInk);
        }
    }
    if (auto* d = o.get<engine::Dropdown>()) {
        fill(r, kFieldBg);
        frame(r, {100, 105, 120, 255}, 2 * s);
        std::string v = d->value >= 0 && d->value < static_cast<int>(d->options.size())
                            ? d->options[static_cast<size_t>(d->value)]
                            : "";
        text(v, {r.x, r.y, r.w - r.h, r.h}, kInk, -1);
        SDL_FPoint c{r.x + r.w - r.h / 2, r.y + r.h / 2};
        float a = r.h * 0.18f;
        SDL_FPoint tri[4] = {
            {c.x - a, c.y - a / 2}, {c.x + a, c.y - a / 2}, {c.x, c.y + a}, {c.x, c.y + a}};
        quad(tri, kInk);
    }
    if (auto* t = o.get<engine::Text>()) {
        SDL_Color c = rgba(t->color);
        bool on_light = o.get<engine::InputField>() != nullptr;
        if (!parent_widget && !o.get<engine::Button>() && !on_light)
            fill(r, {0, 0, 0, 70});  // a shadow band keeps a text readable over the world
        text(t->text, r, on_light ? kInk : c);
    }
}

void Renderer::draw_controls(const std::vector<ControlBox>& controls) {
    constexpr SDL_Color kRing{255, 255, 255, 70}, kHeld{255, 255, 255, 160};
    for (const auto& c : controls) {
        SDL_FRect r = px(c.rect);
        SDL_FPoint m{r.x + r.w / 2, r.y + r.h / 2};
        switch (c.kind) {
            case ControlBox::Button:
                if (r.w > r.h * 1.5f)
                    fill(r, c.held ? kHeld : kRing);
                else
                    disc(m, r.w / 2, c.held ? kHeld : kRing);
                text(c.name, r, kInk);
                break;
            case ControlBox::Wheel: {
                // A rim with a spoke turned as far as the wheel is.
                disc(m, r.w / 2, c.held ? kHeld : kRing);
                disc(m, r.w * 0.36f, {30, 30, 30, 140});
                float a = c.x * 2.3f;
                SDL_FPoint top{m.x + std::sin(a) * r.w * 0.46f, m.y - std::cos(a) * r.w * 0.46f};
                line(m, top, r.w * 0.08f, kWhite);
                text("Wheel", {r.x, r.y + r.h * 0.55f, r.w, r.h * 0.3f}, kWhite);
                break;
            }
            case ControlBox::Stick:
                disc(m, r.w / 2, kRing);
                if (c.name == "FlightStick") {
                    // Which way the stick flies the plane.
                    float u = r.h * 0.16f;
                    text("Climb", {r.x, r.y + r.h * 0.05f, r.w, u}, kInk);
                    text("Descend", {r.x, r.y + r.h * 0.79f, r.w, u}, kInk);
                    text("<", {r.x + r.w * 0.03f, m.y - u / 2, r.w * 0.14f, u}, kInk);
                    text(">", {r.x + r.w * 0.83f, m.y - u / 2, r.w * 0.14f, u}, kInk);
                }
                disc({m.x + c.x * r.w * 0.35f, m.y - c.y * r.h * 0.35f}, r.w * 0.18f,
                     c.held ? kWhite : SDL_Color{230, 230, 230, 200});
                break;
            case ControlBox::Lever: {
                // A slot lit from idle up to the handle, which sits at the setting.
                fill(r, c.held ? kHeld : kRing);
                float handle = r.w / 2, travel = r.h - handle;
                float hy = r.y + r.h - handle / 2 - std::clamp(c.y, 0.f, 1.f) * travel;
                SDL_FRect slot{m.x - r.w * 0.08f, r.y + handle / 2, r.w * 0.16f, travel};
                fill(slot, {30, 30, 30, 160});
                fill({slot.x, hy, slot.w, slot.y + slot.h - hy}, {250, 200, 60, 230});
                fill({r.x + r.w * 0.08f, hy - handle / 2, r.w * 0.84f, handle},
                     c.held ? kWhite : SDL_Color{230, 230, 230, 220});
                text(std::to_string(static_cast<int>(std::lround(c.y * 100))) + "%",
                     {r.x + r.w * 0.08f, hy - handle / 2, r.w * 0.84f, handle}, kInk);
                text("Throttle", {r.x - r.w * 0.2f, r.y - handle * 0.8f, r.w * 1.4f, handle * 0.7f},
                     kWhite);
                break;
            }
            case ControlBox::Tilt: {
                fill(r, kRing);
                float x = r.x + r.w * (c.x + 1) / 2;
                fill({x - 4 * scale_, r.y, 8 * scale_, r.h}, kWhite);
                text("Tilt (Q / E)", r, kInk);
                break;
            }
        }
    }
}

// --- ads ------------------------------------------------------------------------------------

void Renderer::draw_ads(engine::Runtime& rt, UiState& ui) {
    ad_close_ = {};
    auto* net = dynamic_cast<sdk::AdNetwork*>(rt.service<sdk::Ads>());
    if (!net) return;
    float s = scale_;
    if (net->banner_visible()) {
        SDL_FRect r = px(banner_rect(canvas_));
        fill(r, {250, 250, 240, 255});
        frame(r, {200, 160, 20, 255}, 3 * s);
        text("Ad  -  Curbside Simulated Network banner", r, kInk);
    }
    auto showing = net->showing();
    if (!showing) return;
    SDL_FRect all{0, 0, static_cast<float>(out_w_), static_cast<float>(out_h_)};
    fill(all, {12, 14, 22, 245});
    bool rewarded = *showing == sdk::AdFormat::Rewarded;
    const char* title = rewarded                             ? "Rewarded ad"
                        : *showing == sdk::AdFormat::AppOpen ? "App-open ad"
                                                             : "Interstitial ad";
    text(title, px({0, canvas_.h * 0.3f, canvas_.w, 80}), kWhite, 0, 54 * s);
    text(net->settings().ad_source, px({0, canvas_.h * 0.3f + 90, canvas_.w, 40}),
         {180, 190, 210, 255});
    double length = rewarded ? net->settings().rewarded_play_seconds : net->settings().play_seconds;
    double left = std::max(0.0, length - ui.ad_shown_for);
    char buf[64];
    std::snprintf(buf, sizeof buf, rewarded ? "Reward in %d s" : "Ad ends in %d s",
                  static_cast<int>(std::ceil(left)));
    text(buf, px({0, canvas_.h * 0.3f + 150, canvas_.w, 50}), {250, 220, 90, 255});
    // Progress of the ad.
    UiRect bar{canvas_.w * 0.25f, canvas_.h * 0.3f + 220, canvas_.w * 0.5f, 16};
    fill(px(bar), {60, 64, 80, 255});
    fill(px({bar.x, bar.y, bar.w * static_cast<float>(std::min(1.0, ui.ad_shown_for / length)),
             bar.h}),
         {250, 200, 60, 255});
    ad_close_ = {canvas_.w - 90, 20, 70, 70};
    SDL_FRect c = px(ad_close_);
    disc({c.x + c.w / 2, c.y + c.h / 2}, c.w / 2, {230, 230, 235, 255});
    text("X", c, kInk);
}

}  // namespace frontend
