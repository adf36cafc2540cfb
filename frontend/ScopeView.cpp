/*
 * Draws a sniper level from above and the scope over it, using the renderer's own camera and
 * primitives. The scenery pass turns scene objects into flat pieces picked by material name, sorts
 * them by layer and paints them bottom up, with tall pieces' shadows laid in between. The ground
 * pass then puts people, the rifle's line of fire, landing puffs and rounds in flight at their
 * world positions. The overlay works in pixels: a zoomed scope gets a dark tube with a round
 * opening fitted between the interface's bars, an unzoomed one a plain crosshair, and both get the
 * rounds and breath panel. Sizes in metres become pixels through the renderer's current scale, so
 * its camera must be set before any of these run.
 */
#include "frontend/ScopeView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Renderer.hpp"
#include "mission/SniperBullet.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"

namespace frontend {

using engine::Vec3;

namespace {

constexpr SDL_Color kDark{12, 14, 18, 255};
constexpr SDL_Color kTarget{220, 40, 40, 255};
constexpr SDL_Color kCivilian{60, 120, 230, 255};
constexpr SDL_Color kTracer{255, 236, 160, 230};
constexpr SDL_Color kReticle{10, 10, 12, 255};
constexpr SDL_Color kGauge{240, 240, 240, 220};

// How long the puff where a round came down shows, in seconds.
constexpr float kPuffSeconds = 0.5f;

// Takes the first scope that is both active and enabled, and gives null when there is none. The
// overlay and the aiming test both go through here, so they agree on whether a scope is up.
const SniperScope* live_scope(const engine::Runtime& rt) {
    for (auto* s : rt.find_components<SniperScope>())
        if (s->is_active_and_enabled()) return s;
    return nullptr;
}

// --- the town ------------------------------------------------------------------------------

using Kind = ScopeView::Kind;

// Material names by what they draw; the first name that begins the material's name wins.
constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {"SniperGround", Kind::Ground},       {"SniperGrass", Kind::Grass},
    {"SniperWater", Kind::Water},         {"SniperPaving", Kind::Paving},
    {"SniperPavement", Kind::Pavement},   {"SniperRoad", Kind::Road},
    {"SniperAsphalt", Kind::Asphalt},     {"SniperCrossing", Kind::Crossing},
    {"SniperBays", Kind::Bays},           {"SniperLine", Kind::Line},
    {"SniperHedge", Kind::Hedge},         {"SniperFence", Kind::Fence},
    {"SniperBench", Kind::Bench},         {"SniperBollard", Kind::Bollard},
    {"SniperArrow", Kind::Arrow},         {"SniperCrane", Kind::Crane},
    {"SniperFountain", Kind::Fountain},   {"SniperCar", Kind::Car},
    {"SniperTruck", Kind::Truck},         {"SniperContainer", Kind::Container},
    {"SniperStall", Kind::Stall},         {"SniperBoat", Kind::Boat},
    {"SniperRoofMetal", Kind::MetalRoof}, {"SniperRoof", Kind::Roof},
    {"SniperTiles", Kind::Tiles},         {"SniperTree", Kind::Tree},
    {"SniperParasol", Kind::Parasol},
};

// The order things are drawn in, lowest first: the ground's areas (one over the other as the
// level lists them), paint on them, what stands on them, then (after the shadows) roofs and
// canopies.
int layer(Kind k) {
    // Kinds that share a layer are told apart later by the sort in scenery(): layers 1 to 3 keep
    // the level's order, 4 and 5 go north to south.
    switch (k) {
        case Kind::Ground:
        case Kind::Grass:
        case Kind::Water:
        case Kind::Paving:
        case Kind::Pavement:
        case Kind::Road:
        case Kind::Asphalt:
            return 1;  // in the order the level lists them
        case Kind::Crossing:
        case Kind::Bays:
        case Kind::Line:
        case Kind::Arrow:
            return 2;
        case Kind::Roof:
        case Kind::MetalRoof:
        case Kind::Tiles:
            return 4;
        case Kind::Tree:
        case Kind::Parasol:
        case Kind::Crane:
            return 5;
        // Whatever stands low on the ground: hedges, fences, cars, containers, stalls, boats and
        // the like. A new kind lands here unless it gets a case above.
        default:
            return 3;
    }
}

// Layers 4 and 5, roofs and canopies. These get their shadow from the separate shadow pass and are
// sorted by position; lower kinds that cast a shadow draw it themselves in draw().
bool tall(Kind k) { return layer(k) >= 4; }

// How far a roof shows up the screen per metre of height: the scope looks down from the
// south, so a building's south face shows below its roof.
constexpr float kLift = 0.12f;
// Where shadows fall per metre of height (the sun stands in the north-west).
const Vec3 kSun{0.28f, 0, -0.28f};
constexpr SDL_Color kShade{0, 0, 0, 70};

// Drops the height, so that lengths and directions are measured on the ground.
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// The fallback covers a vector with almost no length, such as the forward axis of an object
// pointing straight up once it is flattened; dividing by its length would give useless axes.
Vec3 unit(Vec3 v, Vec3 fallback) {
    const float n = v.length();
    return n > 1e-6f ? v * (1 / n) : fallback;
}

SDL_Color shade(SDL_Color c, float f) {
    auto m = [f](Uint8 v) { return static_cast<Uint8>(std::clamp(v * f, 0.f, 255.f)); };
    return {m(c.r), m(c.g), m(c.b), c.a};
}

SDL_Color alpha(SDL_Color c, Uint8 a) { return {c.r, c.g, c.b, a}; }

// A stable number per object, so its roof's fittings stay where they are from frame to frame
// and from run to run.
std::uint32_t seed_of(const engine::SceneObject& o) {
    // Hashes the name's bytes and then x and z in tenths of a metre, so two objects of the same
    // name standing apart get different fittings. Height is left out. Renaming or moving an object
    // changes its look.
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : o.name) h = (h ^ ch) * 16777619u;
    const Vec3 p = o.position();
    for (float v : {p.x, p.z})
        h = (h ^ static_cast<std::uint32_t>(std::lround(v * 10))) * 16777619u;
    return h;
}

// A xorshift step that changes the caller's state, so the order in which a drawing method asks for
// numbers is part of its result: an extra call in the middle reshuffles everything after it. A
// state of zero would stay zero.
std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Gives 0 to 0.999 in steps of a thousandth, never 1.
float unit_random(std::uint32_t& s) { return static_cast<float>(next(s) % 1000) / 1000.f; }

// One piece of the town as it is drawn: its place, axes on the ground and size.
struct Piece {
    // The scene object is only borrowed for the picture being drawn. Copies of a piece, such as a
    // lifted roof, keep it, so they draw the same seed as the original.
    const engine::SceneObject* o = nullptr;
    Kind kind = Kind::None;
    SDL_Color col{};
    // The centre and both axes lie on the ground: w is measured along rt, l along fw. Height is
    // not in the centre; it only enters through h, as a shadow's length or a roof's lift.
    Vec3 c, rt{1, 0, 0}, fw{0, 0, 1};
    float w = 1, l = 1, h = 1;
    // From the piece's own axes to the world, in metres and not in fractions of its size: at(w /
    // 2, l / 2) is a corner.
    Vec3 at(float x, float z) const { return c + rt * x + fw * z; }
};

}  // namespace

// Matches by prefix, so a name may carry any ending after it. The table is tried from the top,
// which is why the metal roof's name has to stand before the plain roof's: that one begins it too
// and would win. Objects without a mesh renderer, a material or a known name give None and are not
// drawn.
ScopeView::Kind ScopeView::kind(const engine::SceneObject& o) {
    auto* m = o.get<engine::MeshRenderer>();
    auto mat = m ? m->material() : nullptr;
    if (!mat) return Kind::None;
    for (const auto& [prefix, k] : kKinds)
        if (mat->name.starts_with(prefix)) return k;
    return Kind::None;
}

// --- drawing the town ------------------------------------------------------------------------

struct ScopeView::Town {
    // Being nested in ScopeView, which the renderer names as its friend, this may call the private
    // primitives and read the scale. It holds only a reference and the detail level, and is built
    // anew for each scenery pass.
    Renderer& r;
    int detail;

    SDL_FPoint px(Vec3 p) const { return r.world_to_screen(p); }
    // Never under one pixel, so thin lines stay visible when the view is far out: 0.08 m at 10
    // pixels per metre would be 0.8 and becomes 1.
    float thin(float metres) const { return std::max(1.f, metres * r.ppm_); }

    // A convex polygon of the world, its points in order.
    void poly(std::initializer_list<Vec3> pts, SDL_Color col) {
        // Room for eight points; further ones are dropped without notice. The largest shape drawn
        // here, the boat's hull, has seven.
        SDL_FPoint p[8];
        size_t n = 0;
        for (Vec3 q : pts)
            if (n < std::size(p)) p[n++] = px(q);
        r.convex({p, n}, col);
    }
    // A rectangle in the piece's own axes: its centre at (x, z), w across and l along.
    void box(const Piece& p, float x, float z, float w, float l, SDL_Color col) {
        r.world_box(p.at(x, z), p.rt, p.fw, w, l, col);
    }
    void stroke(Vec3 a, Vec3 b, float metres, SDL_Color col) {
        r.line(px(a), px(b), thin(metres), col);
    }

    void shadow(const Piece& p);
    void draw(const Piece& p);
    void building(const Piece& p);
    void facades(const Piece& p, Vec3 lift);
    void flat_roof(const Piece& roof);
    void metal_roof(const Piece& roof);
    void tiles(const Piece& roof);
    void road(const Piece& p);
    void tree(const Piece& p);
    void water(const Piece& p);
};

void ScopeView::Town::shadow(const Piece& p) {
    // A height of 10 m throws the shadow 2.8 m east and 2.8 m south.
    const Vec3 off = kSun * p.h;
    // A canopy is round from above, so its shadow is a shifted disc and not the swept box used for
    // buildings.
    if (p.kind == Kind::Tree || p.kind == Kind::Parasol) {
        r.disc(px(p.c + off), p.w * 0.47f * r.ppm_, kShade);
        return;
    }
    if (p.kind == Kind::Crane) {  // the boom's long thin shadow and the portal's
        r.world_box(p.at(0, p.l / 2 - p.w / 2) + off, p.rt, p.fw, p.w * 0.3f, p.l - p.w, kShade);
        r.world_box(p.at(0, -p.l / 2 + p.w / 2) + off * 0.6f, p.rt, p.fw, p.w, p.w, kShade);
        return;
    }
    // The footprint swept along the sun's direction: the hull of it and its shifted copy.
    SDL_FPoint pts[8];
    // Four corners, each with its shifted copy, fill all eight places. Their order does not matter
    // because the hull is taken of them. Sweeping keeps the shadow joined to the building's foot,
    // where a shifted rectangle alone would leave notches at the corners.
    int n = 0;
    for (float sx : {-0.5f, 0.5f})
        for (float sz : {-0.5f, 0.5f}) {
            const Vec3 corner = p.at(sx * p.w, sz * p.l);
            pts[n++] = px(corner);
            pts[n++] = px(corner + off);
        }
    r.hull(pts, kShade);
}

void ScopeView::Town::facades(const Piece& p, Vec3 lift) {
    // The walls that face the scope (south), from the ground up to the roof, in the shade,
    // with a row of windows a floor.
    static constexpr SDL_Color walls[] = {
        {196, 184, 160, 255}, {168, 112, 92, 255}, {204, 200, 192, 255}, {150, 140, 128, 255}};
    // The wall colour comes from the object's seed, so a building keeps it from frame to frame.
    std::uint32_t seed = seed_of(*p.o);
    const SDL_Color wall = shade(walls[next(seed) % std::size(walls)], 0.72f);
    const SDL_Color glass{40, 52, 66, 255};
    // The corners run counter-clockwise seen from above, with x to the right and z up. The test on
    // d.x below depends on that order.
    const Vec3 corner[4] = {p.at(-p.w / 2, -p.l / 2), p.at(p.w / 2, -p.l / 2),
                            p.at(p.w / 2, p.l / 2), p.at(-p.w / 2, p.l / 2)};
    // One floor for each full 3 m, and at least one: 10 m gives 3, and 2 m still gives 1, which
    // also keeps the divisions by floors sound.
    const int floors = std::max(1, static_cast<int>(p.h / 3));
    // Windows are drawn only at full detail and where a floor is at least 4 pixels high on the
    // screen. A 9 m house has 1.08 m of lift over 3 floors, 0.36 m each: 5.8 pixels at 16 pixels
    // per metre, but 3.6 at 10, where they are left out.
    const bool windows = detail >= 2 && lift.z * r.ppm_ / static_cast<float>(floors) >= 4;
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = corner[i], b = corner[(i + 1) % 4], d = b - a;
        // Going counter-clockwise, an edge that runs east has its outside to the south. An
        // unturned building shows one such wall, a turned one two; edges running straight north or
        // south would have no width on the screen.
        if (d.x <= 1e-4f) continue;  // only the walls whose outside faces south
        poly({a, b, b + lift, a + lift}, wall);
        if (!windows) continue;
        const float len = d.length();
        const Vec3 u = d * (1 / len);
        for (int f = 0; f < floors; ++f) {
            // Bottom and top of the window row as shares of the whole lift. With two floors the
            // lower row runs from 0.15 to 0.375 of the wall.
            const float t0 = (static_cast<float>(f) + 0.3f) / static_cast<float>(floors);
            const float t1 = (static_cast<float>(f) + 0.75f) / static_cast<float>(floors);
            // Windows 1.1 m wide every 2.4 m, starting 1 m from one corner and ending more than
            // 0.6 m before the other. A 10 m wall gets four, at 1, 3.4, 5.8 and 8.2 m.
            for (float s = 1.0f; s + 1.1f < len - 0.6f; s += 2.4f) {
                const Vec3 q = a + u * s;
                poly({q + lift * t0, q + u * 1.1f + lift * t0, q + u * 1.1f + lift * t1,
                      q + lift * t1},
                     glass);
            }
        }
    }
}

void ScopeView::Town::flat_roof(const Piece& roof) {
    // A parapet round the roof, its shadow inside along the north and west, and the roof's
    // fittings: AC units, vents, a skylight, the stair hatch.
    const float rim = 0.5f;
    // The whole roof is painted in the parapet's lighter colour and the inner area over it, which
    // leaves a rim of 0.5 m showing.
    box(roof, 0, 0, roof.w, roof.l, shade(roof.col, 1.18f));
    // Held at zero for a roof narrower than its two rims, so no box gets a negative size.
    const float iw = std::max(0.f, roof.w - 2 * rim), il = std::max(0.f, roof.l - 2 * rim);
    box(roof, 0, 0, iw, il, roof.col);
    const SDL_Color inner{0, 0, 0, 45};
    box(roof, 0, il / 2 - 0.2f, iw, 0.4f, inner);
    box(roof, -iw / 2 + 0.2f, 0, 0.4f, il, inner);
    if (detail < 1 || iw < 3 || il < 3) return;
    std::uint32_t seed = seed_of(*roof.o);
    // Splits the inner roof into cells of at least 3.6 m where it is large enough. An inner area
    // of 11 by 7.5 m gives 3 by 2 cells, so count is 2 and, with the hatch, three fittings are
    // placed.
    const int nx = std::max(1, static_cast<int>(iw / 3.6f));
    const int nz = std::max(1, static_cast<int>(il / 3.6f));
    const int cells = nx * nz;
    const int count = std::clamp(cells / 3, 1, 7);
    std::vector<int> used;
    auto cell_centre = [&](int i) {
        return std::pair{
            -iw / 2 + (static_cast<float>(i % nx) + 0.5f) * iw / static_cast<float>(nx),
            -il / 2 + (static_cast<float>(i / nx) + 0.5f) * il / static_cast<float>(nz)};
    };
    // Round 0 is the stair hatch and the others are picked at random, so a roof gets up to count +
    // 1 fittings. Stopping when every cell is taken matters: the search for a free cell below
    // would otherwise never end. A roof of one cell gets only its hatch.
    for (int n = 0; n <= count && static_cast<int>(used.size()) < cells; ++n) {
        // A cell already in use passes the fitting on to the next free one, wrapping round at the
        // end, so no two fittings share a cell.
        int i = static_cast<int>(next(seed) % static_cast<std::uint32_t>(cells));
        while (std::find(used.begin(), used.end(), i) != used.end()) i = (i + 1) % cells;
        used.push_back(i);
        auto [x, z] = cell_centre(i);
        // Up to 0.4 m off the cell's centre each way, so the fittings do not stand in a visible
        // grid.
        x += (unit_random(seed) - 0.5f) * 0.8f;
        z += (unit_random(seed) - 0.5f) * 0.8f;
        if (n == 0) {  // the hatch to the stairs
            box(roof, x + 0.15f, z - 0.15f, 1.0f, 1.0f, kShade);
            box(roof, x, z, 1.0f, 1.0f, {96, 96, 98, 255});
            box(roof, x, z, 0.7f, 0.7f, {70, 70, 72, 255});
            continue;
        }
        // Ten even chances: six for an AC unit, two for vent pipes, two for a skylight.
        const unsigned what = next(seed) % 10;
        if (what < 6) {  // an AC unit with its fan
            box(roof, x + 0.25f, z - 0.25f, 1.4f, 1.0f, kShade);
            box(roof, x, z, 1.4f, 1.0f, {206, 206, 202, 255});
            box(roof, x, z, 1.3f, 0.9f, {190, 190, 186, 255});
            const SDL_FPoint f = px(roof.at(x - 0.25f, z));
            r.disc(f, 0.34f * r.ppm_, {60, 62, 66, 255});
            r.disc(f, 0.12f * r.ppm_, {150, 150, 150, 255});
        } else if (what < 8) {  // vent pipes
            for (float dx : {-0.4f, 0.4f}) {
                const SDL_FPoint v = px(roof.at(x + dx, z));
                // This offset is in pixels, where y grows downward, so adding to both moves the
                // shadow south-east, as kSun does in the world.
                r.disc({v.x + 0.12f * r.ppm_, v.y + 0.12f * r.ppm_}, 0.25f * r.ppm_, kShade);
                r.disc(v, 0.22f * r.ppm_, {120, 120, 124, 255});
                r.disc(v, 0.12f * r.ppm_, {40, 40, 42, 255});
            }
        } else {  // a skylight
            box(roof, x, z, 1.8f, 1.8f, {150, 150, 146, 255});
            box(roof, x, z, 1.5f, 1.5f, {112, 146, 170, 255});
            box(roof, x - 0.3f, z + 0.3f, 0.5f, 0.5f, {170, 200, 220, 255});
        }
    }
}

void ScopeView::Town::metal_roof(const Piece& roof) {
    // A warehouse: ribbed sheets across the ridge, the ridge itself, a row of skylights on
    // each side of it.
    const bool along_z = roof.l >= roof.w;
    // From here on u runs along the ridge, the longer side, and v across it. Everything below uses
    // these two, so a warehouse may be modelled lengthwise on either axis.
    const float len = along_z ? roof.l : roof.w, span = along_z ? roof.w : roof.l;
    const Vec3 u = along_z ? roof.fw : roof.rt, v = along_z ? roof.rt : roof.fw;
    // A darker sheet 0.15 m larger on every side shows as the roof's edge.
    r.world_box(roof.c, v, u, span + 0.3f, len + 0.3f, shade(roof.col, 0.6f));
    r.world_box(roof.c, v, u, span, len, roof.col);
    r.world_box(roof.c - v * (span / 4), v, u, span / 2, len, shade(roof.col, 1.1f));
    if (detail >= 1) {
        const SDL_Color rib{0, 0, 0, 40};
        // A rib every 0.8 m, lying across the ridge.
        for (float t = -len / 2 + 0.4f; t < len / 2; t += 0.8f)
            r.world_box(roof.c + u * t, v, u, span, 0.12f, rib);
        // Skylights every 6 m, the first 3 m from the end, in the middle of each slope. A 20 m
        // roof gets them at -7, -1 and 5 m, three a side.
        for (float t = -len / 2 + 3; t + 1 < len / 2; t += 6)
            for (float side : {-1.f, 1.f})
                r.world_box(roof.c + u * t + v * (side * span / 4), v, u, span * 0.22f, 1.6f,
                            {176, 196, 206, 200});
    }
    r.world_box(roof.c, v, u, 0.35f, len, shade(roof.col, 0.75f));
}

void ScopeView::Town::tiles(const Piece& roof) {
    // A pitched roof: the half towards the sun lit, the other in shade, rows of tiles along
    // the ridge, a chimney or two.
    const bool along_z = roof.l >= roof.w;
    const float len = along_z ? roof.l : roof.w, span = along_z ? roof.w : roof.l;
    const Vec3 u = along_z ? roof.fw : roof.rt, v = along_z ? roof.rt : roof.fw;
    r.world_box(roof.c, v, u, span + 0.3f, len + 0.3f, shade(roof.col, 0.55f));
    // The half whose slope faces north-west gets the sun.
    const float lit = (-v.x + v.z) > 0 ? 1.f : -1.f;
    r.world_box(roof.c + v * (lit * span / 4), v, u, span / 2, len, shade(roof.col, 1.12f));
    r.world_box(roof.c - v * (lit * span / 4), v, u, span / 2, len, shade(roof.col, 0.82f));
    if (detail >= 2) {
        const SDL_Color row{0, 0, 0, 45};
        // Rows every 0.45 m from the ridge outward, stopping 0.1 m short of the eaves. A 4 m span
        // gets four on each side.
        for (float d = 0.45f; d < span / 2 - 0.1f; d += 0.45f)
            for (float side : {-1.f, 1.f})
                r.world_box(roof.c + v * (side * d), v, u, 0.06f, len, row);
    }
    r.world_box(roof.c, v, u, 0.3f, len, shade(roof.col, 0.6f));
    if (detail < 1) return;
    std::uint32_t seed = seed_of(*roof.o);
    const int chimneys = 1 + static_cast<int>(next(seed) % 2);
    for (int i = 0; i < chimneys; ++i) {
        // Along the ridge a chimney keeps about 1 m from either end; across, it sits 0.22 of the
        // span to one side, well inside that slope.
        const Vec3 at = roof.c + u * ((unit_random(seed) - 0.5f) * (len - 2)) +
                        v * ((unit_random(seed) < 0.5f ? -1 : 1) * span * 0.22f);
        // The chimney's shadow uses a set height of 1.6 m, whatever the building's own height is.
        r.world_box(at + kSun * 1.6f, v, u, 0.8f, 0.8f, kShade);
        r.world_box(at, v, u, 0.8f, 0.8f, {122, 72, 56, 255});
        r.world_box(at, v, u, 0.45f, 0.45f, {40, 34, 32, 255});
    }
}

void ScopeView::Town::building(const Piece& p) {
    // Height is shown by moving the roof north on the screen: 10 m of height lifts it by 1.2 m.
    // The walls fill the gap this opens along the south.
    const Vec3 lift{0, 0, p.h * kLift};
    // Walls go first, because the edges of metal and tiled roofs reach 0.15 m past the footprint
    // and must lie over the walls' tops.
    facades(p, lift);
    Piece roof = p;
    roof.c = p.c + lift;
    if (p.kind == Kind::Tiles)
        tiles(roof);
    else if (p.kind == Kind::MetalRoof)
        metal_roof(roof);
    else
        flat_roof(roof);
}

void ScopeView::Town::road(const Piece& p) {
    // Asphalt with an edge line along each side and, on a road wide enough for two lanes, a
    // dashed line down the middle.
    r.world_box(p.c, p.rt, p.fw, p.w, p.l, p.col);
    if (detail < 1) return;
    // The longer side counts as the road's direction, so a road may be laid along either of its
    // axes.
    const bool along_z = p.l >= p.w;
    const float len = along_z ? p.l : p.w, width = along_z ? p.w : p.l;
    const Vec3 u = along_z ? p.fw : p.rt, v = along_z ? p.rt : p.fw;
    const SDL_Color paint{236, 236, 230, 170};
    for (float side : {-1.f, 1.f})
        r.world_box(p.c + v * (side * (width / 2 - 0.35f)), v, u, 0.12f, len, paint);
    // Too narrow for two lanes: the edge lines stay, the middle line is left out.
    if (width < 5.5f) return;
    // Dashes of 3 m centred every 6 m, and only whole ones: a 20 m road gets them at -8.5, -2.5
    // and 3.5 m, since one at 9.5 would run past the end.
    for (float t = -len / 2 + 1.5f; t + 1.5f <= len / 2; t += 6)
        r.world_box(p.c + u * t, v, u, 0.15f, 3, alpha(paint, 210));
}

void ScopeView::Town::tree(const Piece& p) {
    // A canopy of leaves from above: darker lobes round its rim, the crown, a sunlit patch.
    const Vec3 c = p.c + Vec3{0, 0, p.h * kLift};
    const float rad = p.w / 2 * r.ppm_;
    std::uint32_t seed = seed_of(*p.o);
    // A random turn for each tree, so that a row of them does not look stamped.
    const float turn = unit_random(seed) * 6.2831853f;
    const SDL_FPoint s = px(c);
    for (int i = 0; i < 7; ++i) {
        const float a = turn + static_cast<float>(i) * 6.2831853f / 7;
        // The lobes' centres sit at 0.48 of the radius and are 0.52 wide, so they just touch the
        // full radius and the canopy keeps the width the piece gives it.
        r.disc({s.x + std::cos(a) * rad * 0.48f, s.y + std::sin(a) * rad * 0.48f}, rad * 0.52f,
               shade(p.col, 0.78f));
    }
    r.disc(s, rad * 0.74f, p.col);
    // Up and to the left in pixels, the north-west side, where the sun stands.
    r.disc({s.x - rad * 0.24f, s.y - rad * 0.24f}, rad * 0.38f, shade(p.col, 1.2f));
}

void ScopeView::Town::water(const Piece& p) {
    r.world_box(p.c, p.rt, p.fw, p.w, p.l, p.col);
    if (detail < 1) return;
    // Ripples, tied to the water so they stay put as the view pans.
    constexpr float kCell = 5;
    const SDL_Color ripple = alpha(shade(p.col, 1.6f), 70);
    for (float x = -p.w / 2 + kCell / 2; x < p.w / 2; x += kCell)
        for (float z = -p.l / 2 + kCell / 2; z < p.l / 2; z += kCell) {
            const Vec3 at = p.at(x, z);
            // Only cells near the view are worked out, so a large lake costs no more than what is
            // seen of it. The 5 m margin covers the farthest a ripple reaches from its cell's
            // centre, 1.5 m of shift and 1.6 m of length.
            if (!r.in_view(at, at, kCell)) continue;
            // The cell's place in the world is the seed, not a running count, so skipping unseen
            // cells does not change the ripples of the others.
            std::uint32_t h =
                static_cast<std::uint32_t>(std::lround(at.x * 7 + at.z * 131)) * 2654435761u + 1;
            const float dx = unit_random(h) * 3 - 1.5f, dz = unit_random(h) * 3 - 1.5f;
            const Vec3 q = at + Vec3{dx, 0, dz};
            stroke(q, q + Vec3{1.6f, 0, 0}, 0.12f, ripple);
        }
}

void ScopeView::Town::draw(const Piece& p) {
    // For low pieces that draw their own shadow below. Roofs, trees, parasols and cranes have had
    // theirs from shadow() by the time they get here.
    const Vec3 shadow_off = kSun * p.h;
    switch (p.kind) {
        case Kind::None:
            return;
        case Kind::Ground:
        case Kind::Asphalt:
        case Kind::Line:
            box(p, 0, 0, p.w, p.l, p.col);
            return;
        case Kind::Water:
            water(p);
            return;
        case Kind::Grass:
            box(p, 0, 0, p.w, p.l, p.col);
            if (detail >= 1) {
                // Mown stripes: lighter bands 3 m wide, one every 6 m across the shorter side,
                // each running the whole length.
                const bool along_z = p.l >= p.w;
                const float span = along_z ? p.w : p.l, len = along_z ? p.l : p.w;
                for (float d = -span / 2 + 1.5f; d < span / 2; d += 6)
                    along_z ? box(p, d, 0, std::min(3.f, span / 2 - d + 1.5f), len,
                                  alpha(shade(p.col, 1.12f), 255))
                            : box(p, 0, d, len, std::min(3.f, span / 2 - d + 1.5f),
                                  alpha(shade(p.col, 1.12f), 255));
            }
            return;
        case Kind::Paving:
            box(p, 0, 0, p.w, p.l, shade(p.col, 0.88f));
            // Leaves a darker border of 0.6 m on every side; a piece narrower than both borders
            // gets an empty inner box and not a negative one.
            box(p, 0, 0, std::max(0.f, p.w - 1.2f), std::max(0.f, p.l - 1.2f), p.col);
            if (detail >= 2) {
                const SDL_Color joint{0, 0, 0, 24};
                for (float x = -p.w / 2 + 2; x < p.w / 2; x += 2) box(p, x, 0, 0.08f, p.l, joint);
                for (float z = -p.l / 2 + 2; z < p.l / 2; z += 2) box(p, 0, z, p.w, 0.08f, joint);
            }
            return;
        case Kind::Pavement: {
            box(p, 0, 0, p.w, p.l, shade(p.col, 0.76f));  // the kerb
            box(p, 0, 0, std::max(0.f, p.w - 0.3f), std::max(0.f, p.l - 0.3f), p.col);
            if (detail < 2) return;
            const SDL_Color joint{0, 0, 0, 30};
            // The joints cross the pavement's shorter side, a slab every 1.6 m along the way
            // people walk.
            if (p.l >= p.w)
                for (float z = -p.l / 2 + 1.6f; z < p.l / 2; z += 1.6f)
                    box(p, 0, z, p.w, 0.07f, joint);
            else
                for (float x = -p.w / 2 + 1.6f; x < p.w / 2; x += 1.6f)
                    box(p, x, 0, 0.07f, p.l, joint);
            return;
        }
        case Kind::Road:
            road(p);
            return;
        case Kind::Crossing:
            // Half-metre stripes a metre apart: a crossing 4 m wide gets four, at -1.5, -0.5, 0.5
            // and 1.5 m.
            for (float x = -p.w / 2 + 0.5f; x <= p.w / 2 - 0.25f; x += 1)
                box(p, x, 0, 0.5f, p.l, p.col);
            return;
        case Kind::Bays: {
            // The nearest whole number of bays about 2.6 m wide, then stretched to fit exactly: 10
            // m gives 4 bays of 2.5 m, and so 5 dividing lines.
            const int n = std::max(1, static_cast<int>(std::lround(p.w / 2.6f)));
            const float bay = p.w / static_cast<float>(n);
            for (int i = 0; i <= n; ++i)
                box(p, -p.w / 2 + bay * static_cast<float>(i), 0, 0.12f, p.l, p.col);
            // Closes the bays at the +z end only; the other end stays open to drive in. The extra
            // 0.12 m takes the line to the outer edges of the first and last divider.
            box(p, 0, p.l / 2, p.w + 0.12f, 0.12f, p.col);
            return;
        }
        case Kind::Hedge:
            r.world_box(p.c + shadow_off, p.rt, p.fw, p.w, p.l, kShade);
            box(p, 0, 0, p.w, p.l, shade(p.col, 0.72f));
            box(p, 0, 0, std::max(0.f, p.w - 0.3f), std::max(0.f, p.l - 0.3f), p.col);
            return;
        case Kind::Fence:
            stroke(p.at(-p.w / 2, 0), p.at(p.w / 2, 0), 0.08f, p.col);
            // A post every 2.5 m, both ends included. The small allowance keeps the last post when
            // adding up the steps lands a hair past the end.
            for (float x = -p.w / 2; x <= p.w / 2 + 1e-3f; x += 2.5f)
                r.disc(px(p.at(x, 0)), std::max(1.5f, 0.09f * r.ppm_), shade(p.col, 0.7f));
            return;
        case Kind::Bench:
            r.world_box(p.c + Vec3{0.12f, 0, -0.12f}, p.rt, p.fw, p.w, p.l, kShade);
            box(p, 0, 0, p.w, p.l, p.col);
            for (float z : {-p.l / 4, p.l / 4}) box(p, 0, z, p.w, 0.06f, shade(p.col, 0.6f));
            return;
        case Kind::Fountain: {
            const SDL_FPoint s = px(p.c);
            const float rad = p.w / 2 * r.ppm_;
            r.disc({s.x + 0.2f * r.ppm_, s.y + 0.2f * r.ppm_}, rad, kShade);
            r.disc(s, rad, p.col);
            r.disc(s, std::max(0.f, rad - 0.45f * r.ppm_), {70, 138, 180, 255});
            r.ring(s, rad * 0.5f, std::max(1.f, 0.12f * r.ppm_), {220, 236, 244, 150});
            r.disc(s, rad * 0.22f, shade(p.col, 0.9f));
            r.disc(s, rad * 0.1f, {230, 240, 248, 255});
            return;
        }
        case Kind::Car:
            r.draw_car(p.c, p.rt, p.fw, p.w, p.l, p.col);
            return;
        case Kind::Truck: {
            // The cab stands at the +z end with a gap of 0.2 m to the load. A truck of 8 m has a
            // cab of 2.2 m and a load of 5.6 m; on short ones the cab shrinks to 35 % of the
            // length.
            const float cab = std::min(2.2f, p.l * 0.35f), load = p.l - cab - 0.2f;
            r.world_box(p.c + shadow_off, p.rt, p.fw, p.w, p.l, kShade);
            box(p, 0, -p.l / 2 + load / 2, p.w, load, shade(p.col, 0.7f));
            box(p, 0, -p.l / 2 + load / 2, p.w - 0.15f, load - 0.15f, p.col);
            if (detail >= 1)
                for (float z = -p.l / 2 + 1; z < -p.l / 2 + load - 0.5f; z += 1.2f)
                    box(p, 0, z, p.w - 0.15f, 0.08f, {0, 0, 0, 35});
            box(p, 0, p.l / 2 - cab / 2, p.w * 0.94f, cab, {226, 226, 220, 255});
            box(p, 0, p.l / 2 - cab * 0.25f, p.w * 0.8f, cab * 0.3f, {38, 50, 68, 255});
            return;
        }
        case Kind::Container: {
            r.world_box(p.c + shadow_off, p.rt, p.fw, p.w, p.l, kShade);
            box(p, 0, 0, p.w, p.l, shade(p.col, 0.62f));
            box(p, 0, 0, p.w - 0.14f, p.l - 0.14f, p.col);
            if (detail >= 1) {
                const bool along_z = p.l >= p.w;
                const float len = along_z ? p.l : p.w, span = along_z ? p.w : p.l;
                const Vec3 u = along_z ? p.fw : p.rt, v = along_z ? p.rt : p.fw;
                for (float t = -len / 2 + 0.3f; t < len / 2 - 0.1f; t += 0.6f)
                    r.world_box(p.c + u * t, v, u, span - 0.14f, 0.12f, {0, 0, 0, 38});
            }
            return;
        }
        case Kind::Stall: {
            r.world_box(p.c + shadow_off, p.rt, p.fw, p.w, p.l, kShade);
            box(p, 0, 0, p.w + 0.16f, p.l + 0.16f, shade(p.col, 0.5f));
            // Stripes about 0.6 m wide, fitted to the width: 3 m gives five. At least two, so both
            // colours show.
            const int n = std::max(2, static_cast<int>(std::lround(p.w / 0.6f)));
            const float stripe = p.w / static_cast<float>(n);
            for (int i = 0; i < n; ++i)
                box(p, -p.w / 2 + stripe * (static_cast<float>(i) + 0.5f), 0, stripe, p.l,
                    i % 2 ? SDL_Color{240, 236, 226, 255} : p.col);
            box(p, 0, 0, p.w, 0.12f, {0, 0, 0, 50});  // the awning's fold
            if (detail < 1) return;
            static constexpr SDL_Color goods[] = {{232, 140, 30, 255},
                                                  {200, 40, 40, 255},
                                                  {110, 170, 50, 255},
                                                  {240, 210, 60, 255},
                                                  {150, 90, 160, 255}};
            std::uint32_t seed = seed_of(*p.o);
            // Crates of goods along the -z side, just clear of the awning. The seed keeps each
            // crate's goods the same in every frame.
            for (float x = -p.w / 2 + 0.35f; x < p.w / 2 - 0.3f; x += 0.65f) {
                box(p, x, -p.l / 2 - 0.3f, 0.58f, 0.5f, {120, 84, 52, 255});
                box(p, x, -p.l / 2 - 0.3f, 0.46f, 0.38f, goods[next(seed) % std::size(goods)]);
            }
            return;
        }
        case Kind::Boat: {
            // The bow points along +z. The points go round the hull in order, as a convex polygon
            // needs, and the shadow repeats the same outline at a set offset that does not depend
            // on the height.
            const float hw = p.w / 2, hl = p.l / 2;
            const Vec3 off = Vec3{0.5f, 0, -0.5f};
            poly({p.at(0, hl) + off, p.at(hw, hl * 0.45f) + off, p.at(hw, -hl + 0.4f) + off,
                  p.at(hw * 0.7f, -hl) + off, p.at(-hw * 0.7f, -hl) + off,
                  p.at(-hw, -hl + 0.4f) + off, p.at(-hw, hl * 0.45f) + off},
                 {0, 0, 0, 55});
            poly({p.at(0, hl), p.at(hw, hl * 0.45f), p.at(hw, -hl + 0.4f), p.at(hw * 0.7f, -hl),
                  p.at(-hw * 0.7f, -hl), p.at(-hw, -hl + 0.4f), p.at(-hw, hl * 0.45f)},
                 shade(p.col, 0.55f));
            const float k = 0.82f;
            poly({p.at(0, hl * k), p.at(hw * k, hl * 0.42f), p.at(hw * k, -hl * k + 0.3f),
                  p.at(-hw * k, -hl * k + 0.3f), p.at(-hw * k, hl * 0.42f)},
                 p.col);
            box(p, 0, -p.l * 0.08f, p.w * 0.5f, p.l * 0.28f, {214, 214, 208, 255});
            box(p, 0, p.l * 0.03f, p.w * 0.42f, p.l * 0.05f, {38, 50, 68, 255});
            return;
        }
        case Kind::Roof:
        case Kind::MetalRoof:
        case Kind::Tiles:
            building(p);
            return;
        case Kind::Tree:
            tree(p);
            return;
        case Kind::Arrow: {
            const SDL_Color paint = alpha(p.col, 220);
            // The shaft runs from -0.5 to 0.1 of the length, where the head's base begins, so the
            // two parts meet without overlapping and the see-through paint shows no darker band.
            box(p, 0, -p.l * 0.2f, p.w * 0.28f, p.l * 0.6f, paint);
            poly({p.at(-p.w / 2, p.l * 0.1f), p.at(0, p.l / 2), p.at(p.w / 2, p.l * 0.1f)}, paint);
            return;
        }
        case Kind::Bollard: {
            const float rad = std::max(1.5f, p.w / 2 * r.ppm_);
            r.disc(px(p.c + shadow_off), rad, kShade);
            r.disc(px(p.c), rad, shade(p.col, 0.65f));
            r.disc(px(p.c), rad * 0.65f, p.col);
            return;
        }
        case Kind::Crane: {
            // The portal (its legs at the corners), the boom reaching out along +z with its
            // lattice, the driver's cab under it, all lifted by the height it stands at.
            const Vec3 lift{0, 0, p.h * kLift};
            // Two pieces are in use from here: p stays on the ground for the legs' feet, while c
            // is raised and carries everything that stands on top of them.
            Piece c = p;
            c.c = p.c + lift;
            // Half the distance between the legs' middles, so that their outer sides line up with
            // the portal's edge.
            const float leg = p.w * 0.16f, half = p.w / 2 - leg / 2;
            for (float sx : {-half, half})
                for (float sz : {-half, half}) {
                    const Vec3 foot = p.at(sx, -p.l / 2 + p.w / 2 + sz);
                    stroke(foot, foot + lift, leg, shade(p.col, 0.6f));
                }
            box(c, 0, -p.l / 2 + p.w / 2, p.w, p.w, shade(p.col, 0.75f));
            box(c, 0, -p.l / 2 + p.w / 2, p.w * 0.7f, p.w * 0.7f, {70, 72, 76, 255});
            const float boom = p.w * 0.3f;
            // Fills the length the square portal leaves: with l 20 and w 6 the boom runs from -4,
            // the portal's edge, to the far end at 10.
            box(c, 0, p.w / 2, boom, p.l - p.w, p.col);
            if (detail >= 1)
                for (float z = -p.l / 2 + p.w + 0.5f; z < p.l / 2; z += 1.2f)
                    box(c, 0, z, boom, 0.1f, shade(p.col, 0.55f));
            box(c, 0, -p.l / 2 + p.w * 1.1f, p.w * 0.4f, p.w * 0.3f, {226, 226, 220, 255});
            return;
        }
        case Kind::Parasol: {
            const SDL_FPoint s = px(p.c + Vec3{0, 0, p.h * kLift});
            const float rad = p.w / 2 * r.ppm_;
            r.disc(s, rad, shade(p.col, 0.7f));
            r.disc(s, rad * 0.92f, p.col);
            // Four lines through the middle, 45 degrees apart, make the eight ribs.
            for (int i = 0; i < 4; ++i) {
                const float a = static_cast<float>(i) * 3.14159265f / 4;
                r.line({s.x - std::cos(a) * rad * 0.9f, s.y - std::sin(a) * rad * 0.9f},
                       {s.x + std::cos(a) * rad * 0.9f, s.y + std::sin(a) * rad * 0.9f},
                       std::max(1.f, 0.05f * r.ppm_), shade(p.col, 0.8f));
            }
            r.disc(s, std::max(1.5f, rad * 0.1f), shade(p.col, 0.6f));
            return;
        }
    }
}

void ScopeView::scenery(Renderer& r, const std::vector<engine::SceneObject*>& scopes) {
    std::vector<Piece> pieces;
    // An inactive object takes its whole branch out of the picture. One that is merely of no known
    // kind is skipped, but its children are still visited. It is held in a std::function because
    // it calls itself.
    std::function<void(const engine::SceneObject&)> walk = [&](const engine::SceneObject& o) {
        if (!o.active_in_hierarchy()) return;
        if (const Kind k = kind(o); k != Kind::None) {
            Piece p;
            p.o = &o;
            p.kind = k;
            p.col = rgba(o.get<engine::MeshRenderer>()->material()->color);
            p.c = flat(o.position());
            p.rt = unit(flat(o.right()), {1, 0, 0});
            p.fw = unit(flat(o.forward()), {0, 0, 1});
            // Size is the object's own scale without its parents', and the sign is dropped so that
            // a mirrored piece still has positive sides.
            p.w = std::fabs(o.local_scale().x);
            p.h = std::fabs(o.local_scale().y);
            p.l = std::fabs(o.local_scale().z);
            // A circle round the footprint's corners plus room for what height adds: shadows reach
            // about 0.4 m and roofs 0.12 m per metre, within the 0.5 allowed. A building 10 by 20
            // m and 10 m high gets about 17.2 m.
            const float reach = 0.5f * std::hypot(p.w, p.l) + p.h * 0.5f + 1;
            if (r.in_view(p.c, p.c, reach)) pieces.push_back(p);
        }
        for (const auto& ch : o.children()) walk(*ch);
    };
    for (auto* s : scopes) walk(*s);
    if (pieces.empty()) return;
    // By layer; the tall ones from north to south, so a nearer building hides what is behind.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        const int la = layer(a.kind), lb = layer(b.kind);
        if (la != lb) return la < lb;
        return tall(a.kind) && a.c.z > b.c.z;
    });
    Town town{r, r.detail_};
    bool shadows = false;
    for (const Piece& p : pieces) {
        if (tall(p.kind) && !shadows) {
            shadows = true;
            // All tall shadows are laid at once, just before the first tall piece. They darken the
            // ground and the low things on it, but never a neighbouring roof, which is drawn after
            // them.
            for (const Piece& q : pieces)
                if (tall(q.kind)) town.shadow(q);
        }
        town.draw(p);
    }
}

namespace {

// Where the first wall on the way from the muzzle to the aim point would stop a round, in
// metres from the muzzle; nothing when the way is clear (a person on it is what a round is
// for, not a wall).
std::optional<float> wall_on_line(const engine::Runtime& rt, const SniperScope& s, Vec3 aim) {
    // The first solid collider decides, so this counts on the list running from the muzzle
    // outward. Triggers are passed over.
    for (const auto& c : SniperBullet::along(rt, s.muzzle, aim, s.crosshair.get())) {
        if (c.collider->is_trigger()) continue;
        // Climbs the parents because a collider may sit on a child of the target object. A target
        // met first ends the search: a wall behind it does not matter to the round.
        for (const engine::SceneObject* o = &c.collider->object(); o; o = o->parent())
            if (o->get<SniperTarget>()) return std::nullopt;
        // The hit's place is used as a share of the way, so 0.5 on a line of 40 m gives 20. The
        // length is taken on the ground, as line_of_fire() measures it.
        return flat(aim - s.muzzle).length() * c.at;
    }
    return std::nullopt;
}

}  // namespace

void ScopeView::line_of_fire(Renderer& r, const engine::Runtime& rt, const SniperScope& s) {
    // The rifle lies at the muzzle, on the roof it shoots from; the way its round will take
    // shows as dashes back from the crosshair, fading towards the rifle, red from a wall in
    // the way up to the crosshair, the wall's spot crossed out.
    const Vec3 aim = flat(s.aim_point()), from = flat(s.muzzle);
    const Vec3 d = aim - from;
    const float len = d.length();
    // With the crosshair almost on the muzzle there is no direction worth drawing, and the
    // division below would go wrong at zero.
    if (len < 0.5f) return;
    // The side axis is u turned a quarter on the ground: for u pointing north it points east.
    const Vec3 u = d * (1 / len), side{u.z, 0, -u.x};
    // Only the shooter depends on this test. The legs reach 2.4 m behind the muzzle, which the 3 m
    // margin covers; the dashes are drawn even when the rifle is out of view.
    if (r.in_view(from, from, 3)) {
        r.world_box(from - u * 0.9f + Vec3{0.15f, 0, -0.15f}, side, u, 0.7f, 1.9f, kShade);
        r.world_box(from - u * 1.05f, side, u, 0.62f, 1.5f, {74, 82, 58, 255});  // lying down
        for (float leg : {-0.16f, 0.16f})
            r.world_box(from - u * 2.0f + side * leg, side, u, 0.2f, 0.8f, {64, 70, 50, 255});
        r.disc(r.world_to_screen(from - u * 0.2f), 0.17f * r.ppm_, {58, 52, 40, 255});
        r.line(r.world_to_screen(from - u * 0.5f), r.world_to_screen(from + u * 0.9f),
               std::max(1.5f, 0.07f * r.ppm_), {24, 24, 26, 255});
    }
    const std::optional<float> wall = wall_on_line(rt, s, aim);
    // The dashes cover at most the last 24 m before the crosshair, however far away the rifle is.
    const float back = std::min(len, 24.0f), dash = 0.8f, width = std::max(1.5f, 0.1f * r.ppm_);
    // Here t is the distance back from the aim point, starting 0.9 m off so the crosshair's middle
    // stays clear. Dashes and gaps are both 0.8 m long.
    for (float t = 0.9f; t + dash <= back; t += 2 * dash) {
        // Since t counts from the aim, len - t is the distance from the muzzle. With len 40 and a
        // wall at 30, the dashes within 10 m of the crosshair turn red.
        const bool stopped = wall && len - t > *wall;
        // Fades with distance from the crosshair: 12 m back of 24 gives an alpha of 85, half the
        // full 170.
        const auto a = static_cast<Uint8>(170 * (1 - t / back));
        r.line(r.world_to_screen(aim - u * t), r.world_to_screen(aim - u * (t + dash)), width,
               stopped ? SDL_Color{235, 60, 50, a} : SDL_Color{245, 240, 220, a});
    }
    if (wall) {
        const SDL_FPoint x = r.world_to_screen(from + u * *wall);
        // At least 4 pixels to each side, so the cross can still be seen when the view is far out.
        const float k = std::max(4.f, 0.35f * r.ppm_);
        r.line({x.x - k, x.y - k}, {x.x + k, x.y + k}, width * 1.5f, {235, 60, 50, 230});
        r.line({x.x - k, x.y + k}, {x.x + k, x.y - k}, width * 1.5f, {235, 60, 50, 230});
    }
}

void ScopeView::ground(Renderer& r, const engine::Runtime& rt,
                       const std::vector<engine::SceneObject*>& people,
                       const std::vector<engine::SceneObject*>& scopes) {
    for (auto* o : people) {
        auto* t = o->get<SniperTarget>();
        if (!t) continue;
        const SDL_Color mark = t->civilian ? kCivilian : kTarget;
        if (t->vehicle) {
            auto* b = o->get<engine::BoxCollider>();
            // The collider gives the car's size when there is one, otherwise 1.8 by 4.2 m. Its
            // centre is turned with the object, since it may lie off the object's origin.
            const float w = b ? b->size().x : 1.8f, l = b ? b->size().z : 4.2f;
            const Vec3 c = o->position() + o->rotation().rotate(b ? b->center() : Vec3{});
            // Three quarters of the mark's colour, so the brighter disc of the driver stands out
            // on the roof. A vehicle that is down turns dark, and so does its driver.
            SDL_Color paint = t->down ? SDL_Color{70, 64, 60, 255}
                                      : SDL_Color{static_cast<Uint8>(mark.r * 3 / 4),
                                                  static_cast<Uint8>(mark.g * 3 / 4),
                                                  static_cast<Uint8>(mark.b * 3 / 4), 255};
            r.draw_car(c, o->right(), o->forward(), w, l, paint);
            // Whoever is at the wheel, seen through the roof.
            r.disc(r.world_to_screen(c), 0.45f * r.ppm_, t->down ? kDark : mark);
            continue;
        }
        const SDL_FPoint p = r.world_to_screen(o->position());
        r.disc(p, 0.6f * r.ppm_, kDark);
        r.disc(p, 0.5f * r.ppm_, mark);
        r.disc(p, 0.22f * r.ppm_, {60, 40, 30, 255});  // the head, from above
    }
    for (auto* o : scopes) {
        auto* s = o->get<SniperScope>();
        if (!s || !s->enabled()) continue;
        line_of_fire(r, rt, *s);
        const float since = static_cast<float>(rt.time().time - s->landedAt);
        // A negative landing time shows nothing, nor does one that lies ahead of the clock.
        if (s->landedAt >= 0 && since >= 0 && since < kPuffSeconds) {
            // Over half a second the ring grows from 0.2 to 0.8 m and fades out: after 0.25 s it
            // is 0.5 m wide at an alpha of 100.
            const float k = since / kPuffSeconds;
            r.ring(r.world_to_screen(s->lastLanding), (0.2f + 0.6f * k) * r.ppm_,
                   std::max(1.f, 0.12f * r.ppm_),
                   {230, 220, 200, static_cast<Uint8>(200 * (1 - k))});
        }
    }
    // Rounds in flight: a short tracer behind each.
    for (auto* b : rt.find_components<SniperBullet>()) {
        // Once a round has landed its tracer goes, and the scope's puff marks the spot.
        if (b->landed) continue;
        Vec3 d{b->direction.x, 0, b->direction.z};
        const float n = d.length();
        // A round going straight down has no direction on the ground, so it gets no tracer and no
        // division by zero.
        if (n < 1e-6f) continue;
        const Vec3 head = b->object().position();
        // At most 4 m, and no longer than the round has flown, so a tracer just fired does not
        // start behind the muzzle.
        const Vec3 tail = head - d * (std::min(b->flown, 4.0f) / n);
        r.line(r.world_to_screen(tail), r.world_to_screen(head), std::max(2.f, 0.12f * r.ppm_),
               kTracer);
    }
}

bool ScopeView::aiming(const engine::Runtime& rt) { return live_scope(rt) != nullptr; }

// Fits the scope's circle into the free band of the screen, everything in pixels. The centre
// follows the aim as far as the band and the sides allow.
ScopeView::Lens ScopeView::lens(SDL_FPoint aim, float w, float h, float top, float bottom) {
    // A little room to the bars.
    const float room = 0.011f * h;
    top += room, bottom -= room;
    // The smaller of 42 % of the screen's shorter side and half the band. On 1280 by 720 with a
    // band from 80 to 620, the room of 7.9 leaves 524 and a radius of 262, less than the 302 the
    // screen would allow. The floor of 1 holds when the bars leave nothing.
    const float radius = std::max(1.f, std::min(0.42f * std::min(w, h), (bottom - top) / 2));
    // The upper bound is never let below the lower one, because std::clamp is undefined when they
    // cross. The w / 2 in the next step does the same for the sides.
    const float low = top + radius, high = std::max(low, bottom - radius);
    SDL_FPoint c{std::clamp(aim.x, std::min(radius, w / 2), std::max(w - radius, w / 2)),
                 std::clamp(aim.y, low, high)};
    // The crosshair stays inside the circle, even while the view is still panning after it.
    const float reach = radius * 0.9f;
    // Comes last, so following the crosshair outranks the band and the sides. With a radius of 262
    // the reach is 236: an aim at x 1270 pulls the centre from 1018 to 1034.
    c.x = std::clamp(c.x, aim.x - reach, aim.x + reach);
    c.y = std::clamp(c.y, aim.y - reach, aim.y + reach);
    return {c, radius};
}

std::pair<float, float> ScopeView::free_band(const std::vector<engine::UiNode>& nodes,
                                             engine::UiRect cv, float scale) {
    // Worked out in the interface's reference units and turned into pixels only on return. Without
    // any bars the band runs from the top edge to the banner's strip, which is kept free whether
    // or not an ad is showing.
    float top = 0, bottom = banner_rect(cv).y;
    for (const auto& n : nodes) {
        // Plain containers that draw nothing do not count, and neither does anything taller than
        // half the canvas: a full-screen backdrop would otherwise close the band.
        if (!n.visible || !(n.widget || drawn_as_panel(n, cv)) || n.rect.h > cv.h / 2) continue;
        // A node starting in the top 40 units pushes the band down to its lower edge: at y 10 and
        // 60 high it gives 70. Otherwise one that ends in the lowest 140 units pulls the bottom up
        // to its top. Nodes in between leave the band alone.
        if (n.rect.y < 40)
            top = std::max(top, n.rect.y + n.rect.h);
        else if (n.rect.y + n.rect.h > cv.h - 140)
            bottom = std::min(bottom, n.rect.y);
    }
    return {top * scale, bottom * scale};
}

void ScopeView::overlay(Renderer& r, const engine::Runtime& rt) {
    const SniperScope* s = live_scope(rt);
    if (!s) return;
    const SDL_FPoint a = r.world_to_screen(s->aim_point());
    const float w = static_cast<float>(r.out_w_), h = static_cast<float>(r.out_h_);
    // Only a magnified scope gets the dark tube; at a zoom of 1 the whole view stays open.
    if (s->zoom > 1) {
        const auto [top, bottom] = free_band(r.nodes_, r.canvas_, r.scale_);
        const Lens lens = ScopeView::lens(a, w, h, top, bottom);
        const SDL_FPoint c = lens.centre;
        const float radius = lens.radius;
        // Beyond the circle the tube is dark.
        const float far = std::hypot(w, h) + radius;
        r.ring(c, (radius + far) / 2, far - radius, {8, 8, 10, 240});
        r.ring(c, radius, std::max(3.f, radius * 0.03f), kReticle);
        // Fine hairs across through the crosshair, heavier posts towards the rim, a tick every
        // metre on the ground; each as far as the circle reaches.
        auto chord = [&](float off) {
            return std::sqrt(std::max(0.f, radius * radius - off * off));
        };
        // The hairs pass through the crosshair, which need not be the circle's centre, so each is
        // cut to the chord at its own offset.
        const float across = chord(a.y - c.y), down = chord(a.x - c.x);
        const float x0 = c.x - across, x1 = c.x + across, y0 = c.y - down, y1 = c.y + down;
        r.line({x0, a.y}, {x1, a.y}, 1.5f, kReticle);
        r.line({a.x, y0}, {a.x, y1}, 1.5f, kReticle);
        const float post = radius * 0.55f;
        // A post starts 55 % of the radius from the crosshair. Where the rim is nearer than that
        // on one side, that post is left out.
        if (a.x - post > x0) r.line({x0, a.y}, {a.x - post, a.y}, 6, kReticle);
        if (a.x + post < x1) r.line({a.x + post, a.y}, {x1, a.y}, 6, kReticle);
        if (a.y - post > y0) r.line({a.x, y0}, {a.x, a.y - post}, 6, kReticle);
        if (a.y + post < y1) r.line({a.x, a.y + post}, {a.x, y1}, 6, kReticle);
        const float metre = r.ppm_;
        // Ticks stop where the posts begin, and after 39 in any case. With a radius of 200 the
        // posts start at 110 pixels, so 16 pixels per metre gives six ticks.
        for (int i = 1; metre * static_cast<float>(i) < post && i < 40; ++i) {
            const float d = metre * static_cast<float>(i);
            for (float side : {-1.f, 1.f}) {
                // Checked side by side, because an off-centre crosshair has less room on one side
                // than on the other.
                if (a.x + side * d > x0 && a.x + side * d < x1)
                    r.disc({a.x + side * d, a.y}, 2.5f, kReticle);
                if (a.y + side * d > y0 && a.y + side * d < y1)
                    r.disc({a.x, a.y + side * d}, 2.5f, kReticle);
            }
        }
        r.disc(a, 2.5f, kTarget);
        // Rounded to a whole number: a zoom of 3.6 reads x4.
        const std::string power = "x" + std::to_string(static_cast<int>(std::lround(s->zoom)));
        r.text(power, {c.x + radius * 0.62f, c.y + radius * 0.62f, 60 * r.scale_, 30 * r.scale_},
               {230, 230, 230, 255}, -1, 20 * r.scale_);
    } else {
        // The ring is 1.5 m on the ground, so it grows and shrinks with the view while its lines
        // stay 2 pixels wide.
        const float radius = 1.5f * r.ppm_;
        r.ring(a, radius, 2, kReticle);
        r.line({a.x - radius * 1.3f, a.y}, {a.x + radius * 1.3f, a.y}, 2, kReticle);
        r.line({a.x, a.y - radius * 1.3f}, {a.x, a.y + radius * 1.3f}, 2, kReticle);
        r.disc(a, 2, kTarget);
    }

    // In the lower left corner, clear of the banner along the bottom: a pip for each round,
    // the breath as a bar under them.
    const float k = r.scale_;
    const float x0 = 16 * k, y0 = h - (16 + 64) * k;
    r.fill({x0, y0, 280 * k, 64 * k}, {16, 18, 24, 170});
    float x = x0 + 10 * k;
    // Shows 20 pips at most: at 13 units each after a margin of 10 they end within the panel's
    // 280.
    for (int i = 0; i < s->magazineSize && i < 20; ++i) {
        // While reloading all pips are grey, whatever the number of rounds.
        const bool loaded = i < s->rounds && s->reloading <= 0;
        r.fill({x, y0 + 8 * k, 8 * k, 22 * k},
               loaded ? SDL_Color{214, 170, 70, 255} : SDL_Color{70, 70, 70, 200});
        x += 13 * k;
    }
    const float bar_x = x0 + 10 * k, bar_w = 170 * k, bar_y = y0 + 42 * k;
    // The share of breath left, held between 0 and 1 so the bar stays in its frame. A scope with
    // no breath time set shows an empty bar and avoids dividing by zero.
    const float left =
        s->breathSeconds > 0 ? std::clamp(s->breath / s->breathSeconds, 0.f, 1.f) : 0;
    r.fill({bar_x, bar_y, bar_w, 10 * k}, {40, 40, 40, 200});
    // Under a quarter the bar turns red as a warning.
    r.fill({bar_x, bar_y, bar_w * left, 10 * k},
           left < 0.25f ? SDL_Color{220, 90, 60, 230} : kGauge);
    r.text("Breath", {bar_x + bar_w, bar_y - 6 * k, 90 * k, 22 * k}, kGauge, -1, 16 * k);
}

}  // namespace frontend
