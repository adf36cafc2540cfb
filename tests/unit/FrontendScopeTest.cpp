// The sniper levels' towns as the scope shows them, drawn offscreen with SDL's software
// renderer, and the shipped levels' towns as data: what each piece is, and people standing
// in the open. Not pixel-exact.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Frontend.hpp"
#include "frontend/ScopeView.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;
using Kind = frontend::ScopeView::Kind;

constexpr int kW = 1280, kH = 720;

struct Picture {
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> s;
    explicit Picture(SDL_Surface* surface) : s(surface, SDL_FreeSurface) {}
    SDL_Color at(int x, int y) const {
        Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
};

bool near(SDL_Color a, SDL_Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// A rifle over a patch of town: a flat roof south-west of the crosshair, a tree with a target
// under its canopy to the east, a civilian on the open ground; a wall that can be put on the
// line of fire.
constexpr const char* kRange = R"({"objects": [
    {"name": "Range", "components": [
        {"type": "SniperScope", "muzzle": [0, 0, -20], "aim": [0, 0, 0], "swayFree": 0}],
     "children": [
        {"name": "World", "children": [
            {"name": "Ground", "scale": [200, 1, 200],
             "components": [{"type": "MeshRenderer", "materials": ["SniperGroundTown"]}]},
            {"name": "Roof", "position": [-4, 0, -4], "scale": [6, 10, 4],
             "components": [{"type": "MeshRenderer", "materials": ["SniperRoofGrey"]}]},
            {"name": "Tree", "position": [8, 0, 6], "scale": [6, 8, 6],
             "components": [{"type": "MeshRenderer", "materials": ["SniperTree"]}]}]},
        {"name": "Target", "position": [8, 0, 6.96], "components": [
            {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "SniperTarget"}]},
        {"name": "Wall", "position": [0, 0, -6], "active": false,
         "components": [{"type": "BoxCollider", "size": [3, 1, 1]}]}]}
]})";

class ScopeTown : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        ASSERT_TRUE(rt.load_project());
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(kRange), "range", errors)) << errors;
        rt.input().queue_screen(kW, kH);
        rt.run_frame(1.f / 60);
        scope = rt.find("Range")->get<SniperScope>();
        ASSERT_TRUE(scope);
    }
    Picture world() { return Picture(frontend::render_surface(rt, kW, kH, false)); }
    // The pixel where a ground point shows.
    SDL_Point pixel(Vec3 p) const {
        return {static_cast<int>(std::floor(kW / 2.f + (p.x - scope->camera.x) * scope->scale())),
                static_cast<int>(std::floor(kH / 2.f - (p.z - scope->camera.z) * scope->scale()))};
    }
    SDL_Color at(const Picture& pic, Vec3 p) const {
        const SDL_Point q = pixel(p);
        return pic.at(q.x, q.y);
    }
    // How many pixels of the row through a ground point differ from the bare ground.
    int built_across(const Picture& pic, Vec3 p) const {
        const int y = pixel(p).y;
        const SDL_Color bare = pic.at(2, y);  // far west of the roof at any zoom
        int n = 0;
        for (int x = 0; x < kW; ++x) n += !near(pic.at(x, y), bare, 6);
        return n;
    }
    engine::Runtime rt;
    SniperScope* scope = nullptr;
};

TEST_F(ScopeTown, RoofsAndCanopiesAreDrawnUnderThePeople) {
    const Picture pic = world();
    // The roof shows a little up the screen from its footprint (its south face under it): its
    // middle is roof, its colour or the fittings on it, not the ground around.
    const SDL_Color ground = at(pic, {-40, 0, -30});
    const Vec3 roof{-4, 0, -4 + 10 * 0.12f};
    int roof_like = 0, total = 0;
    for (float x = -1.5f; x <= 1.5f; x += 0.5f)
        for (float z = -1; z <= 1; z += 0.5f, ++total)
            roof_like += !near(at(pic, roof + Vec3{x, 0, z}), ground, 10);
    EXPECT_EQ(roof_like, total);
    // The canopy is leafy round the target, and the target on top of it is red.
    const SDL_Color leaves = at(pic, {8 - 2, 0, 6 + 8 * 0.12f});
    EXPECT_GT(leaves.g, leaves.r + 20);
    EXPECT_GT(leaves.g, leaves.b + 20);
    EXPECT_TRUE(near(at(pic, rt.find("Range/Target")->position() + Vec3{0.3f, 0, 0}),
                     {220, 40, 40, 255}, 30));
}

TEST_F(ScopeTown, ZoomScalesTheTownAboutTheCrosshair) {
    const Vec3 row{-4, 0, -4 + 1.2f};
    const int plain = built_across(world(), row);
    scope->set_zoom(3);
    const int zoomed = built_across(world(), row);
    // The roof and its shadow, 6 m and a little more across: about 110 pixels, then three
    // times that.
    EXPECT_GT(plain, 90);
    EXPECT_NEAR(static_cast<float>(zoomed) / static_cast<float>(plain), 3.f, 0.15f);
}

TEST_F(ScopeTown, TheLineOfFireTurnsRedFromAWallInTheWayUpToTheCrosshair) {
    scope->set_zoom(3);
    // The first dash behind the crosshair, towards the rifle.
    const Vec3 dash{0, 0, -1.3f};
    for (bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "a wall in the way" : "a clear line");
        rt.find("Range/Wall")->set_active(wall);
        const SDL_Color c = at(world(), dash);
        if (wall)
            EXPECT_GT(c.r, c.g + 60);
        else
            EXPECT_NEAR(c.r, c.g, 20);
        EXPECT_GT(c.r, 150);
    }
}

// The shipped levels: every piece of their towns is drawn as something, none of it stops a
// round, and people stand and walk in the open (clear of buildings, water, stalls, containers,
// vehicles, boats, hedges, bollards and the fountain) while the cars drive on the roads.
TEST(SniperLevels, EachLevelIsATownWhosePeopleStandInTheOpen) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    engine::install_extensions(rt, engine::RunMode::Game);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_now("oyun", errors)) << errors;
    SceneObject* levels = rt.find("Levels");
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->children().size(), 6u);
    for (const auto& level : levels->children()) {
        SCOPED_TRACE(level->name);
        struct Piece {
            const SceneObject* o;
            Kind kind;
        };
        std::vector<Piece> town;
        std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
            if (o.get<engine::MeshRenderer>()) {
                SCOPED_TRACE(o.path());
                EXPECT_NE(frontend::ScopeView::kind(o), Kind::None);
                EXPECT_FALSE(o.get<engine::Collider>());
                town.push_back({&o, frontend::ScopeView::kind(o)});
            }
            for (const auto& c : o.children()) walk(*c);
        };
        SceneObject* world = level->find("World");
        ASSERT_TRUE(world);
        walk(*world);
        auto count = [&](std::initializer_list<Kind> kinds) {
            int n = 0;
            for (const Piece& p : town)
                for (Kind k : kinds) n += p.kind == k;
            return n;
        };
        EXPECT_GE(count({Kind::Ground}), 1);
        EXPECT_GE(count({Kind::Roof, Kind::MetalRoof, Kind::Tiles}), 4);
        EXPECT_GE(count({Kind::Road, Kind::Asphalt}), 1);

        auto inside = [](const Piece& p, Vec3 at, float margin) {
            const Vec3 d = at - p.o->position();
            const float x = engine::dot(d, p.o->right()), z = engine::dot(d, p.o->forward());
            return std::fabs(x) < std::fabs(p.o->local_scale().x) / 2 + margin &&
                   std::fabs(z) < std::fabs(p.o->local_scale().z) / 2 + margin;
        };
        auto blocked = [&](Vec3 at, float margin) -> const SceneObject* {
            for (const Piece& p : town) switch (p.kind) {
                    case Kind::Roof:
                    case Kind::MetalRoof:
                    case Kind::Tiles:
                    case Kind::Water:
                    case Kind::Container:
                    case Kind::Stall:
                    case Kind::Car:
                    case Kind::Truck:
                    case Kind::Boat:
                    case Kind::Fountain:
                    case Kind::Hedge:
                    case Kind::Bollard:
                        if (inside(p, at, margin)) return p.o;
                        break;
                    default:
                        break;
                }
            return nullptr;
        };
        auto on_road = [&](Vec3 at) {
            for (const Piece& p : town)
                if ((p.kind == Kind::Road || p.kind == Kind::Asphalt) && inside(p, at, 0))
                    return true;
            return false;
        };
        // Along every leg of a route (back to the start for a loop), every half metre.
        auto along = [](const SceneObject& o, const SniperTarget& t, auto&& each) {
            std::vector<Vec3> pts = t.route;
            if (pts.empty()) pts.push_back(o.position());
            const size_t legs = pts.size() - 1 + (t.loop && pts.size() > 2 ? 1 : 0);
            each(pts[0]);
            for (size_t i = 0; i < legs; ++i) {
                const Vec3 a = pts[i], b = pts[(i + 1) % pts.size()];
                const int steps = std::max(1, static_cast<int>((b - a).length() / 0.5f));
                for (int s = 1; s <= steps; ++s)
                    each(a + (b - a) * (static_cast<float>(s) / static_cast<float>(steps)));
            }
        };
        for (auto* t : rt.find_components<SniperTarget>()) {
            const SceneObject& o = t->object();
            if (!o.path().starts_with(level->path() + "/")) continue;
            SCOPED_TRACE(o.name);
            along(o, *t, [&](Vec3 at) {
                if (t->vehicle) {
                    EXPECT_TRUE(on_road(at)) << at.x << ", " << at.z;
                    return;
                }
                const SceneObject* in = blocked(at, 0.45f);
                EXPECT_EQ(in, nullptr) << at.x << ", " << at.z << " in " << (in ? in->name : "");
            });
        }
        // The walls that shield people stand in the open too, not inside a building.
        if (SceneObject* cover = level->find("Cover"))
            for (const auto& wall : cover->children()) {
                const SceneObject* in = blocked(wall->position(), 0);
                EXPECT_EQ(in, nullptr) << wall->name << " in " << (in ? in->name : "");
            }
    }
}

}  // namespace

// Zoomed, the scope's circle keeps within the band the interface leaves free (here a sniper
// level's: its bar 76 units along the top, its row of keys from 160 units above the bottom),
// wherever in its part of the screen the crosshair is (the view pans after a crosshair that
// leaves the middle 55 %); only a crosshair at the bottom of that part takes it a little over
// the row of keys, never into the banner. The crosshair is always inside the circle.
TEST(ScopeLens, TheCircleStaysInTheFreeBandAroundTheCrosshair) {
    struct Screen {
        float w, h, scale;  // pixels, pixels a unit of the interface
    };
    for (Screen sc : {Screen{1280, 720, 1}, Screen{800, 600, 0.625f}, Screen{1920, 1080, 1.5f},
                      Screen{2560, 720, 1}}) {
        const float top = 76 * sc.scale, bottom = sc.h - 160 * sc.scale;
        const float lx = sc.w / 2 * 0.55f, ly = sc.h / 2 * 0.55f;
        for (float fx : {-1.f, 0.f, 1.f})
            for (float fy : {-1.f, -0.5f, 0.f, 0.5f, 1.f}) {
                const SDL_FPoint aim{sc.w / 2 + fx * lx, sc.h / 2 + fy * ly};
                SCOPED_TRACE(std::to_string(sc.w) + "x" + std::to_string(sc.h) + " at " +
                             std::to_string(aim.x) + ", " + std::to_string(aim.y));
                const auto lens = frontend::ScopeView::lens(aim, sc.w, sc.h, top, bottom);
                EXPECT_GE(lens.centre.y - lens.radius, top);
                EXPECT_LE(lens.centre.y + lens.radius, sc.h - 100 * sc.scale);
                if (fy < 1) {
                    EXPECT_LE(lens.centre.y + lens.radius, bottom);
                }
                EXPECT_GE(lens.centre.x - lens.radius, 0);
                EXPECT_LE(lens.centre.x + lens.radius, sc.w);
                EXPECT_LT(std::hypot(aim.x - lens.centre.x, aim.y - lens.centre.y), lens.radius);
                // Big enough to aim through: over half the height of the screen.
                EXPECT_GT(2 * lens.radius, 0.6f * sc.h);
            }
    }
}

// The free band of the shipped sniper screens: a level's (under its bar, above its row of
// keys) and the driving school's shooting lesson's (under its lesson and its goal, above its
// row of keys).
TEST(ScopeLens, TheFreeBandIsWhatTheSniperScreensLeaveBetweenTheirBars) {
    struct Case {
        const char* scene;
        float top, bottom;  // reference units of a 1280x720 canvas
    };
    for (Case c : {Case{"oyun", 76, 560}, Case{"egitim3", 136, 536}}) {
        SCOPED_TRACE(c.scene);
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        engine::install_extensions(rt, engine::RunMode::Scenario);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        ASSERT_TRUE(rt.load_project());
        rt.store().set_int("TruckLevelNumsniper", 1);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now(c.scene, errors)) << errors;
        for (int f = 0; f < 3; ++f) rt.run_frame(1.f / 60);
        const auto canvas = engine::canvas_rect(kW, kH);
        const auto [top, bottom] =
            frontend::ScopeView::free_band(engine::layout_interface(rt, canvas), canvas, 1);
        EXPECT_NEAR(top, c.top, 0.5f);
        EXPECT_NEAR(bottom, c.bottom, 0.5f);
    }
}
