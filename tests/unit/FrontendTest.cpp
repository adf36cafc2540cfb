// The window's drawing, offscreen with SDL's software renderer: every widget a key screen shows
// is drawn inside its layout rectangle, the parking marker in its colour, the loading bar at
// the load's progress, a full-screen ad over everything with its close button. Not pixel-exact.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "engine/WidgetsLayout.hpp"
#include "frontend/Audio.hpp"
#include "frontend/Controls.hpp"
#include "frontend/Frontend.hpp"
#include "frontend/Renderer.hpp"
#include "mission/PlaneCourse.hpp"
#include "mission/SniperScope.hpp"
#include "sdk/AdNetwork.hpp"
#include "sdk/Panels.hpp"
#include "sdk/SceneLoader.hpp"
#include "sdk/Vehicles.hpp"

namespace {

constexpr int kW = 1280, kH = 720;

struct Picture {
    SDL_Surface* s = nullptr;
    explicit Picture(SDL_Surface* surface) : s(surface) {}
    ~Picture() { SDL_FreeSurface(s); }
    SDL_Color at(int x, int y) const {
        Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
};

bool near(SDL_Color a, SDL_Color b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Share of the pixels in a rectangle that differ between two pictures.
double differing(const Picture& a, const Picture& b, const engine::UiRect& r) {
    int x0 = std::max(0, static_cast<int>(r.x) + 1), y0 = std::max(0, static_cast<int>(r.y) + 1);
    int x1 = std::min(kW, static_cast<int>(r.x + r.w) - 1);
    int y1 = std::min(kH, static_cast<int>(r.y + r.h) - 1);
    int n = 0, diff = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            if (!near(a.at(x, y), b.at(x, y), 3)) ++diff;
    return n ? static_cast<double>(diff) / n : 0;
}

class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        rt.app().set_setting("data", CURBSIDE_SOURCE_DATA);
        ASSERT_TRUE(rt.load_project());
        engine::install_extensions(rt, engine::RunMode::Game);
    }
    void open(const std::string& scene, int frames = 30) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now(scene, errors)) << errors;
        run(frames);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) rt.run_frame(1.f / 60);
    }
    // Every widget shown is drawn in its rectangle: there the picture differs from the world
    // alone.
    void expect_widgets_drawn() {
        Picture with(frontend::render_surface(rt, kW, kH, true));
        Picture without(frontend::render_surface(rt, kW, kH, false));
        int checked = 0;
        for (const auto& n : engine::layout_interface(rt, engine::canvas_rect(kW, kH))) {
            if (!n.visible || !n.widget) continue;
            if (auto* t = n.object->get<engine::Text>(); t && t->text.empty()) continue;
            SCOPED_TRACE(n.object->path());
            EXPECT_GT(differing(with, without, n.rect), 0.05);
            ++checked;
        }
        EXPECT_GT(checked, 2) << "the screen shows next to nothing";
    }
    engine::Runtime rt;
};

TEST_F(Screen, TheMenuShowsItsButtonsAndCoins) {
    open("giris");
    expect_widgets_drawn();
}

TEST_F(Screen, TheGaragePanelShowsItsMenu) {
    open("giris");
    engine::SceneObject* garage = rt.find("Canvas/Garage");
    ASSERT_TRUE(garage);
    rt.find("Canvas/MainPanel")->set_active(false);
    garage->set_active(true);
    run(5);
    expect_widgets_drawn();
}

TEST_F(Screen, ACarLevelShowsItsHudAndTheMarkerInItsColour) {
    open("gorev", 60);
    expect_widgets_drawn();
    engine::SceneObject* marker = rt.find("Levels/Level0/Spot/Marker");
    ASSERT_TRUE(marker);
    auto* mesh = marker->get<engine::MeshRenderer>();
    ASSERT_TRUE(mesh && mesh->material());
    // A marker lit in another colour is drawn in that colour: a side line of the bay.
    for (engine::Color c : {mesh->material()->color, engine::Color{0.1f, 0.85f, 0.2f, 1}}) {
        mesh->material()->color = c;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        SDL_FPoint edge;
        {
            frontend::Renderer view(r);
            view.interface_on = false;
            frontend::UiState ui;
            view.draw(rt, ui, {});
            SDL_RenderPresent(r);
            edge = view.world_to_screen(marker->position() + marker->right() * 1.45f);
        }
        SDL_DestroyRenderer(r);
        Picture pic(s);
        ASSERT_GE(edge.x, 0);
        ASSERT_LT(edge.x, kW);
        ASSERT_GE(edge.y, 0);
        ASSERT_LT(edge.y, kH);
        EXPECT_TRUE(near(pic.at(static_cast<int>(edge.x), static_cast<int>(edge.y)),
                         frontend::rgba(c), 20));
    }
}

TEST_F(Screen, ASniperLevelTakesTheMouseAndShowsTheScopeZoomed) {
    rt.store().set_int("TruckLevelNumsniper", 1);
    open("oyun", 2);
    // Recorded mouse lines reach the game; damaged ones are dropped.
    for (const char* e : {"screen\t1280\t720", "mouse\tmove\t742\t190", "mouse\tdown\tRight"})
        frontend::apply_event(rt, e);
    run(1);
    for (const char* e : {"mouse\tup\tRight", "mouse\tmove\tnan\t1", "mouse\tmove\t5",
                          "mouse\tdown\tThumb", "mouse\twheel\tlots", "screen\t0\t720"})
        frontend::apply_event(rt, e);
    run(1);
    auto* scope = rt.find("Levels/Level0")->get<SniperScope>();
    ASSERT_TRUE(scope);
    EXPECT_FLOAT_EQ(scope->zoom, 3);
    EXPECT_NEAR(scope->aim.x, 6, 1e-3f);
    EXPECT_NEAR(scope->aim.z, 10, 1e-3f);
    EXPECT_FLOAT_EQ(rt.input().screen_width(), 1280);
    expect_widgets_drawn();

    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    SDL_FPoint target;
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        view.draw(rt, ui, {});
        SDL_RenderPresent(r);
        target = view.world_to_screen(rt.find("Levels/Level0/People/Target0")->position());
        // The window hands a press on the pause button to it, one on the field to the rifle.
        engine::SceneObject* pause = frontend::widget_at(view, 1040, 38);
        EXPECT_EQ(pause ? pause->name : "nothing", "PauseButton");
        EXPECT_EQ(frontend::widget_at(view, 742, 300), nullptr);
    }
    SDL_DestroyRenderer(r);
    Picture pic(s);
    // Through the scope the target shows three times as large (a disc of 25 pixels round a
    // head of 11; the reticle's hairs may cross one of the points); beyond the circle all is
    // dark.
    int red = 0;
    for (int dx : {-12, 12})
        for (int dy : {-12, 12})
            red += near(pic.at(static_cast<int>(target.x) + dx, static_cast<int>(target.y) + dy),
                        {220, 40, 40, 255}, 30);
    EXPECT_GE(red, 3);
    SDL_Color edge = pic.at(60, 400);
    EXPECT_LT(edge.r + edge.g + edge.b, 60);
}

TEST_F(Screen, APlaneLevelShowsTheNextRingBrightAndNotThePassedOnes) {
    open("ucak", 2);
    engine::SceneObject* plane = rt.find("Levels/Level0/Plane");
    auto* course = rt.find("Levels/Level0/Course")->get<PlaneCourse>();
    ASSERT_TRUE(plane && course);
    // Between the first two rings, so that both are in view.
    plane->set_position({0, 0, 395});
    const SDL_Color bright{255, 200, 40, 255};
    for (int passed : {0, 1}) {
        SCOPED_TRACE(passed);
        course->passed = passed;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        SDL_FPoint rim[2];
        {
            frontend::Renderer view(r);
            view.interface_on = false;
            frontend::UiState ui;
            view.draw(rt, ui, {});
            SDL_RenderPresent(r);
            for (int i = 0; i < 2; ++i) {
                engine::SceneObject* ring = course->rings[static_cast<size_t>(i)].get();
                auto* box = ring->get<engine::BoxCollider>();
                rim[i] =
                    view.world_to_screen(ring->position() + engine::Vec3{box->size().x / 2, 0, 0});
            }
        }
        SDL_DestroyRenderer(r);
        Picture pic(s);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(rim[i].x >= 0 && rim[i].x < kW && rim[i].y >= 0 && rim[i].y < kH);
            EXPECT_EQ(
                near(pic.at(static_cast<int>(rim[i].x), static_cast<int>(rim[i].y)), bright, 20),
                i == passed)
                << "ring " << i;
        }
    }
}

TEST_F(Screen, TheCityShowsItsWorldAndInterface) {
    open("sehir", 60);
    Picture with(frontend::render_surface(rt, kW, kH, true));
    // The player's car in the middle of the picture, lower down, in its paint.
    engine::SceneObject* car = rt.find_with_tag("Player");
    ASSERT_TRUE(car);
    int lit = 0;
    for (int y = kH / 2; y < kH; y += 4)
        for (int x = kW / 2 - 20; x < kW / 2 + 20; x += 2)
            if (!near(with.at(x, y), {58, 92, 52, 255}, 6)) ++lit;
    EXPECT_GT(lit, 20);
    bool any_widget = false;
    for (const auto& n : engine::layout_interface(rt, engine::canvas_rect(kW, kH)))
        any_widget = any_widget || (n.visible && n.widget);
    if (any_widget) expect_widgets_drawn();
}

TEST_F(Screen, TheLoadingBarFollowsTheLoad) {
    open("giris");
    auto* loader = rt.service<sdk::SceneLoader>();
    ASSERT_TRUE(loader);
    loader->load("gorev");
    float progress = 0;
    for (int i = 0; i < 200 && progress < 0.3f; ++i) {
        run(1);
        ASSERT_TRUE(loader->current());
        progress = loader->current()->progress;
    }
    ASSERT_GT(progress, 0.2f);
    ASSERT_LT(progress, 0.95f);
    expect_widgets_drawn();
    Picture pic(frontend::render_surface(rt, kW, kH));
    engine::UiRect bar{};
    for (const auto& n : engine::layout_interface(rt, engine::canvas_rect(kW, kH)))
        if (n.visible && n.object->get<engine::Slider>()) bar = n.rect;
    ASSERT_GT(bar.w, 0);
    // The filled part of the track, along its middle row.
    int y = static_cast<int>(bar.y + bar.h / 2), filled = 0;
    for (int x = static_cast<int>(bar.x); x < static_cast<int>(bar.x + bar.w); ++x)
        if (near(pic.at(x, y), {70, 190, 110, 255}, 10)) ++filled;
    float slider = rt.find_component<engine::Slider>()->value;
    EXPECT_NEAR(filled / bar.w, slider, 0.06);
    // The screen shows the progress its loader last handed on (a frame behind at most).
    EXPECT_GT(slider, 0.1f);
    EXPECT_LE(slider, progress);
}

// A full-screen ad of each format covers the screen and closes from its close button; a
// rewarded ad closed early grants nothing.
class FullScreenAd : public Screen, public ::testing::WithParamInterface<sdk::AdFormat> {};

TEST_P(FullScreenAd, CoversTheScreenUntilItsCloseButtonIsUsed) {
    const sdk::AdFormat format = GetParam();
    open("giris");
    auto* net = dynamic_cast<sdk::AdNetwork*>(rt.service<sdk::Ads>());
    ASSERT_TRUE(net);
    std::shared_ptr<sdk::InterstitialAd> inter;
    std::shared_ptr<sdk::RewardedAd> rewarded;
    for (int attempt = 0; attempt < 10 && !inter && !rewarded; ++attempt) {
        if (format == sdk::AdFormat::Interstitial)
            net->load_interstitial(
                "test", {},
                [&](std::shared_ptr<sdk::InterstitialAd> a, const sdk::AdError*) { inter = a; });
        else
            net->load_rewarded(
                "test", {},
                [&](std::shared_ptr<sdk::RewardedAd> a, const sdk::AdError*) { rewarded = a; });
        run(60);
    }
    ASSERT_TRUE(inter || rewarded);
    int earned = 0;
    if (inter)
        inter->show();
    else
        rewarded->show([&](const sdk::Reward&) { ++earned; });
    run(60);
    ASSERT_EQ(net->showing(), format);

    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    engine::UiRect close;
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        view.draw(rt, ui, {});
        SDL_RenderPresent(r);
        close = view.ad_close();
    }
    SDL_DestroyRenderer(r);
    Picture pic(s);
    // The menu's buttons are hidden under the overlay.
    EXPECT_TRUE(near(pic.at(20, kH / 2), {12, 14, 22, 255}, 8));
    EXPECT_TRUE(near(pic.at(kW / 2, 160), {12, 14, 22, 255}, 40));
    ASSERT_GT(close.w, 0);
    EXPECT_TRUE(close.inside(engine::canvas_rect(kW, kH)));
    EXPECT_TRUE(near(
        pic.at(static_cast<int>(close.x + close.w / 4), static_cast<int>(close.y + close.h / 2)),
        {230, 230, 235, 255}, 10));
    // The close button presses the ad's close key, as the window does on a click.
    frontend::apply_event(rt, "key\tdown\t" + net->settings().close_key);
    frontend::apply_event(rt, "key\tup\t" + net->settings().close_key);
    run(1);
    EXPECT_FALSE(net->showing());
    EXPECT_EQ(earned, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullScreenAd,
                         ::testing::Values(sdk::AdFormat::Interstitial, sdk::AdFormat::Rewarded),
                         [](const auto& info) {
                             return std::string(sdk::format_word(info.param));
                         });

// A click lands on the topmost widget under it; a dialog's backdrop, a panel or a picture in
// front keeps it from what they cover, and a widget's own label or picture hands it on.
TEST(WindowClicks, WhatIsInFrontTakesTheClick) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [
        {"name": "Menu", "children": [
            {"name": "Play", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "top-left", "x": 20, "y": 20, "width": 200, "height": 60}],
             "children": [{"name": "Label", "components": [{"type": "Text", "text": "Play"}]}]},
            {"name": "Volume", "components": [{"type": "Slider"},
                {"type": "Layout", "anchor": "bottom-left", "x": 20, "y": -20, "width": 400, "height": 40}],
             "children": [{"name": "Knob", "components": [{"type": "Image"},
                {"type": "Layout", "anchor": "left", "width": 40}]}]},
            {"name": "Quit", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "top-right", "x": -20, "y": 20, "width": 200, "height": 60}]}]},
        {"name": "Offers", "children": [
            {"name": "Panel", "components": [{"type": "Layout", "anchor": "top-right", "width": 300,
                "height": 200}]}]}
    ]})"),
                                       "t", errors))
        << errors;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        auto at = [&](float x, float y) {
            view.draw(rt, ui, {});
            engine::SceneObject* o = frontend::widget_at(view, x, y);
            return o ? o->path() : std::string("nothing");
        };
        EXPECT_EQ(at(120, 50), "Menu/Play");    // on its label
        EXPECT_EQ(at(40, 680), "Menu/Volume");  // on its knob
        EXPECT_EQ(at(1160, 50), "nothing");     // the offers' panel is drawn over Quit
        EXPECT_EQ(at(640, 360), "nothing");

        bool yes = false;
        auto& dialog = sdk::make_panel(rt, "Dialog", "Are you sure?");
        sdk::add_button(dialog, "Yes", "Yes", [&] { yes = true; });
        EXPECT_EQ(at(120, 50), "nothing");  // behind the backdrop
        EXPECT_EQ(at(40, 680), "nothing");
        engine::UiRect button;
        for (const auto& n : view.nodes())
            if (n.object->path() == "Dialog/Yes") button = n.rect;
        ASSERT_GT(button.w, 0);
        EXPECT_EQ(at(button.x + button.w / 2, button.y + button.h / 2), "Dialog/Yes");
        EXPECT_FALSE(yes);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

// A dialog is modal wherever it sits: shown from a sub-menu's panel it still dims the whole
// window and is in front of the rest of its canvas and of canvases drawn after it.
TEST(WindowClicks, AShownDialogIsInFrontOfEveryCanvasAndSubMenu) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [
        {"name": "Menu", "children": [
            {"name": "Rentals", "components": [{"type": "Layout", "width": 800, "height": 500}],
             "children": [
                {"name": "Rent", "components": [{"type": "Button"},
                    {"type": "Layout", "anchor": "bottom-left", "x": 20, "y": -20, "width": 200, "height": 60}]},
                {"name": "Short", "active": false, "components": [{"type": "Layout", "anchor": "fill", "order": 1}],
                 "children": [
                    {"name": "Backdrop", "components": [{"type": "Image", "color": [0, 0, 0, 0.7]},
                        {"type": "Layout", "anchor": "backdrop", "order": -1}]},
                    {"name": "Box", "components": [{"type": "Layout", "width": 400, "height": 200}],
                     "children": [{"name": "OK", "components": [{"type": "Button"}]}]}]}]},
            {"name": "Close", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "top-right", "x": -20, "y": 20, "width": 120, "height": 60, "order": 2}]}]},
        {"name": "Services", "children": [
            {"name": "Gift", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "top-left", "x": 20, "y": 20, "width": 200, "height": 60}]}]}
    ]})"),
                                       "t", errors))
        << errors;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        view.draw(rt, ui, {});
        Picture before(SDL_ConvertSurface(s, s->format, 0));
        rt.find("Menu/Rentals/Short")->set_active(true);
        view.draw(rt, ui, {});
        Picture after(SDL_ConvertSurface(s, s->format, 0));
        engine::UiRect ok;
        for (const auto& n : view.nodes()) {
            if (n.object->path() == "Menu/Rentals/Short/Box/OK") ok = n.rect;
            if (n.object->name == "Backdrop") {
                EXPECT_EQ(n.rect.w, view.canvas().w);
                EXPECT_EQ(n.rect.h, view.canvas().h);
            }
        }
        ASSERT_GT(ok.w, 0);
        // The dialog's objects are the last laid out: drawn over everything.
        EXPECT_EQ(view.nodes().back().object->path(), "Menu/Rentals/Short/Box/OK");
        struct Case {
            const char* what;
            float x, y;
            const char* takes;
        };
        for (const Case& c : {Case{"the sub-menu's own button", 360, 560, "nothing"},
                              Case{"a button drawn after the sub-menu", 1200, 50, "nothing"},
                              Case{"a canvas drawn after the menu", 120, 50, "nothing"},
                              Case{"the dialog's button", ok.x + ok.w / 2, ok.y + ok.h / 2,
                                   "Menu/Rentals/Short/Box/OK"}}) {
            SCOPED_TRACE(c.what);
            engine::SceneObject* o = frontend::widget_at(view, c.x, c.y);
            EXPECT_EQ(o ? o->path() : "nothing", c.takes);
            if (std::string_view(c.takes) == "nothing") {
                // Dimmed: darker than it was drawn without the dialog.
                SDL_Color was = before.at(static_cast<int>(c.x), static_cast<int>(c.y));
                SDL_Color now = after.at(static_cast<int>(c.x), static_cast<int>(c.y));
                EXPECT_LT(now.r + now.g + now.b, (was.r + was.g + was.b) / 2);
            }
        }
        rt.find("Menu/Rentals/Short")->set_active(false);
        view.draw(rt, ui, {});
        for (auto [x, y, path] :
             {std::tuple{360.f, 560.f, "Menu/Rentals/Rent"}, std::tuple{1200.f, 50.f, "Menu/Close"},
              std::tuple{120.f, 50.f, "Services/Gift"}}) {
            engine::SceneObject* o = frontend::widget_at(view, x, y);
            EXPECT_EQ(o ? o->path() : "nothing", path);
        }
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

// Every widget a shipped screen shows can be pressed where it is drawn: nothing of another
// canvas or template lies over it.
// The shipped project in a runtime of the scenarios' doubles, quiet; no scene loaded yet.
bool shipped(engine::Runtime& rt) {
    rt.log().set_stream(nullptr);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    rt.app().set_setting("data", CURBSIDE_SOURCE_DATA);
    if (!rt.load_project()) return false;
    engine::install_extensions(rt, engine::RunMode::Scenario);
    return true;
}

TEST(WindowClicks, EveryShownWidgetOfTheShippedScreensTakesAClickAtItsMiddle) {
    struct Case {
        const char* scene;
        bool profile;
    };
    for (const Case& c :
         {Case{"giris", false}, Case{"giris", true}, Case{"gorev", false}, Case{"ucak", false},
          Case{"oyun", false}, Case{"sehir", false}, Case{"Shop", false}, Case{"Garage", false}}) {
        SCOPED_TRACE(std::string(c.scene) + (c.profile ? " with a profile" : ""));
        engine::Runtime rt;
        ASSERT_TRUE(shipped(rt));
        if (c.profile) rt.store().set_int("giris", 1);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now(c.scene, errors)) << errors;
        rt.run_frame(1.f / 60);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        {
            frontend::Renderer view(r);
            frontend::UiState ui;
            view.draw(rt, ui, {});
            for (const auto& n : view.nodes()) {
                engine::SceneObject& o = *n.object;
                if (!n.visible || !(o.get<engine::Button>() || o.get<engine::Slider>() ||
                                    o.get<engine::Toggle>() || o.get<engine::InputField>() ||
                                    o.get<engine::Dropdown>()))
                    continue;
                engine::SceneObject* got =
                    frontend::widget_at(view, n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
                EXPECT_EQ(got ? got->path() : "nothing", o.path());
            }
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
    }
}

// Each dialog of the menu, shown as a player meets it, is the only thing that answers: every
// button, slider or field of the other canvases, of its own sub-menu and of the garage around
// it takes no click while it is up; its own buttons take theirs.
TEST(WindowClicks, TheShippedDialogsBlockEverythingBehindThem) {
    struct Case {
        std::vector<const char*> presses;
        const char* shown;   // shown directly when it is not what the presses open
        const char* dialog;  // everything usable that is not below it is blocked
    };
    const Case cases[] = {
        {{"Canvas/MainPanel/Quit"}, nullptr, "Canvas/ExitMenu"},
        {{"Services/Bar/Leaderboard"}, nullptr, "Services"},
        {{"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Rentals"},
         "Canvas/Garage/RentalMenu/Yetersiz",
         "Canvas/Garage/RentalMenu/Yetersiz"},
        {{"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Paint"},
         "Canvas/Garage/PaintMenu/NoCoins",
         "Canvas/Garage/PaintMenu/NoCoins"},
        {{"Canvas/MainPanel/Garage", "Canvas/Garage/SelectButtons/Next",
          "Canvas/Garage/MainMenu/Buy"},
         nullptr,
         "Canvas/Garage/ShopOffer"},
        {{"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Customize",
          "Canvas/Garage/CustomiseMenu/Tabs/Rims", "Canvas/Garage/CustomiseMenu/Rims/Item10"},
         nullptr,
         "Canvas/Garage/CustomiseMenu/ShopWindow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        engine::Runtime rt;
        ASSERT_TRUE(shipped(rt));
        rt.store().set_int("giris", 1);
        rt.store().set_int("egitim", 1);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("giris", errors)) << errors;
        for (int f = 0; f < 5; ++f) rt.run_frame(1.f / 60);
        ASSERT_TRUE(rt.find("ConsentForm/Accept"));
        frontend::apply_event(rt, "click\tConsentForm/Accept");
        rt.run_frame(1.f / 60);
        for (const char* path : c.presses) {
            frontend::apply_event(rt, std::string("click\t") + path);
            rt.run_frame(1.f / 60);
        }
        if (c.shown) rt.find(c.shown)->set_active(true);
        rt.run_frame(1.f / 60);
        ASSERT_TRUE(rt.find(c.dialog) && rt.find(c.dialog)->active_in_hierarchy());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        {
            frontend::Renderer view(r);
            frontend::UiState ui;
            view.draw(rt, ui, {});
            int own = 0, blocked = 0;
            for (const auto& n : view.nodes()) {
                engine::SceneObject& o = *n.object;
                if (!n.visible || !(o.get<engine::Button>() || o.get<engine::Slider>() ||
                                    o.get<engine::Toggle>() || o.get<engine::InputField>() ||
                                    o.get<engine::Dropdown>()))
                    continue;
                auto in_dialog = [&](const engine::SceneObject* w) {
                    return w && w->path().rfind(std::string(c.dialog) + "/", 0) == 0;
                };
                engine::SceneObject* got =
                    frontend::widget_at(view, n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
                if (in_dialog(&o)) {
                    EXPECT_EQ(got, &o) << o.path();
                    ++own;
                } else {
                    // Behind the dialog: the click lands on the backdrop or the dialog's box.
                    EXPECT_TRUE(!got || in_dialog(got))
                        << o.path() << " takes the click " << (got ? got->path() : "");
                    ++blocked;
                }
            }
            EXPECT_GT(own, 0);
            EXPECT_GT(blocked, 0);
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
    }
}

// In a plane level, paused, failed or landed, every button shown takes a click at its middle
// the way the window finds it, and the flight controls, pressed first, take none of them.
TEST(WindowClicks, ThePlanePanelsButtonsTakeTheClickNotTheFlightControls) {
    for (int level : {0, 5}) {
        engine::Runtime rt;
        ASSERT_TRUE(shipped(rt));
        rt.store().set_int("TruckLevelNumucak", 6);
        rt.store().set_int("TruckLevelIDucak", level);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("ucak", errors)) << errors;
        rt.run_frame(1.f / 60);
        const std::string ui = "Levels/Level" + std::to_string(level) + "/UI/";
        auto* plane =
            rt.find("Levels/Level" + std::to_string(level) + "/Plane")->get<PlaneController>();
        auto* course =
            rt.find("Levels/Level" + std::to_string(level) + "/Course")->get<PlaneCourse>();
        ASSERT_TRUE(plane && course);

        auto check = [&](const std::string& panel, int buttons) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + panel);
            ASSERT_TRUE(rt.find(ui + panel)->active_in_hierarchy());
            SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
            {
                frontend::Renderer view(r);
                frontend::UiState state;
                view.draw(rt, state, frontend::driving_controls(rt, view.canvas()));
                int seen = 0;
                for (const auto& n : view.nodes()) {
                    if (!n.visible || !n.object->get<engine::Button>() ||
                        n.object->path().rfind(ui + panel, 0) != 0)
                        continue;
                    const float x = n.rect.x + n.rect.w / 2, y = n.rect.y + n.rect.h / 2;
                    frontend::TouchPad pad;
                    EXPECT_FALSE(pad.press(rt, view.canvas(), x, y)) << n.object->path();
                    engine::SceneObject* got = frontend::widget_at(view, x, y);
                    EXPECT_EQ(got ? got->path() : "nothing", n.object->path());
                    ++seen;
                }
                EXPECT_EQ(seen, buttons);
            }
            SDL_DestroyRenderer(r);
            SDL_FreeSurface(s);
        };

        frontend::apply_event(rt, "click\t" + ui + "Hud/PauseButton");
        rt.run_frame(1.f / 60);
        check("Pause", 3);
        frontend::apply_event(rt, "click\t" + ui + "Pause/Resume");
        rt.run_frame(1.f / 60);
        EXPECT_FALSE(rt.find(ui + "Pause")->active_in_hierarchy());

        // Landed in the zone with every ring flown.
        course->passed = static_cast<int>(course->rings.size());
        plane->landings = 1;
        plane->object().set_position(course->landingZone.get()->position());
        rt.run_frame(1.f / 60);
        check("Finish", 4);  // the bonus, next level or back to the menu, again, the menu

        ASSERT_TRUE(rt.load_scene_now("ucak", errors)) << errors;
        rt.run_frame(1.f / 60);
        rt.find("Levels/Level" + std::to_string(level) + "/Plane")
            ->get<PlaneController>()
            ->Crash("into the test");
        rt.run_frame(1.f / 60);
        check("Failed", level == 5 ? 2 : 4);  // the last level offers no skip
    }
}

// The scene's night looks (a sky and black fog) darken the ground; the graphics quality
// leaves out details (a lane's markings at low).
TEST(WorldLooks, TheNightLooksAndTheQualityChangeWhatIsDrawn) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.assets().add_material("NightSky");
    rt.assets().material("NightSky")->color = engine::Color{0.02f, 0.03f, 0.08f, 1};
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [
        {"name": "Lane", "components": [{"type": "TrafficLane", "loop": false,
            "points": [[0, 0, -30], [0, 0, 30]]}]},
        {"name": "Wall", "position": [0, 0, 40], "components": [{"type": "BoxCollider"}]}
    ]})"),
                                       "t", errors))
        << errors;
    auto brightness = [](SDL_Color c) { return c.r + c.g + c.b; };
    Picture day(frontend::render_surface(rt, kW, kH, false));
    rt.render().skybox = rt.assets().material("NightSky");
    rt.render().fog_color = engine::Color{0, 0, 0, 1};
    Picture night(frontend::render_surface(rt, kW, kH, false));
    EXPECT_LT(brightness(night.at(20, 20)), brightness(day.at(20, 20)) * 0.8);

    // The road's width about the lane: its markings run along the lane's edges.
    const engine::UiRect lane{static_cast<float>(kW) / 2 - 60, 0, 120, static_cast<float>(kH)};
    rt.app().quality_level = 2;
    Picture high(frontend::render_surface(rt, kW, kH, false));
    rt.app().quality_level = 1;
    Picture medium(frontend::render_surface(rt, kW, kH, false));
    rt.app().quality_level = 0;
    Picture low(frontend::render_surface(rt, kW, kH, false));
    EXPECT_EQ(differing(high, medium, lane), 0);
    EXPECT_GT(differing(medium, low, lane), 0);
}

// A road whose ends both lie far outside the view still crosses it: it is drawn all the way.
TEST(WorldLooks, ARoadThroughTheWholeViewIsDrawnAcrossIt) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [
        {"name": "Lane", "components": [{"type": "TrafficLane", "loop": false,
            "points": [[-2000, 0, 0], [2000, 0, 0]]}]},
        {"name": "Wall", "position": [0, 0, 10], "components": [{"type": "BoxCollider"}]}
    ]})"),
                                       "t", errors))
        << errors;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    SDL_FPoint left, right;
    {
        frontend::Renderer view(r);
        view.interface_on = false;
        frontend::UiState ui;
        view.draw(rt, ui, {});
        SDL_RenderPresent(r);
        left = view.world_to_screen({-1, 0, 1.5f});
        right = view.world_to_screen({1, 0, 1.5f});
    }
    SDL_DestroyRenderer(r);
    Picture pic(s);
    ASSERT_TRUE(left.y > 0 && left.y < kH);
    const SDL_Color ground = pic.at(kW / 2, 5);
    for (int x : {5, kW / 2, kW - 5}) {
        SDL_Color c = pic.at(x, static_cast<int>(left.y));
        EXPECT_FALSE(near(c, ground, 6)) << "x " << x;
    }
    EXPECT_FLOAT_EQ(left.y, right.y);
}

// Wherever a plane flies, its on-screen controls are on the screen, clear of every panel and
// widget shown (a press on a control never reaches what lies under it) and of the banner's
// strip, on a wide phone, the reference screen and a squarer one.
TEST_F(Screen, TheFlightControlsStayClearOfThePlaneInterfaceAndTheBanner) {
    struct Place {
        const char* scene;
        int level;
    };
    std::vector<Place> places{{"egitim4", 0}};
    for (int i = 0; i < 6; ++i) places.push_back({"ucak", i});
    for (const Place& p : places) {
        rt.store().set_int("TruckLevelNumucak", 6);
        rt.store().set_int("TruckLevelIDucak", p.level);
        open(p.scene, 5);
        for (auto [w, h] : {std::pair{2400, 1080}, {1280, 720}, {800, 600}}) {
            SCOPED_TRACE(std::string(p.scene) + " level " + std::to_string(p.level) + " at " +
                         std::to_string(w) + "x" + std::to_string(h));
            const engine::UiRect cv = engine::canvas_rect(w, h);
            const auto controls = frontend::driving_controls(rt, cv);
            ASSERT_EQ(controls.size(), 2u);
            const engine::UiRect banner{(cv.w - 640) / 2, cv.h - 100, 640, 100};
            for (const auto& c : controls) {
                SCOPED_TRACE(c.name);
                EXPECT_TRUE(c.rect.x >= 0 && c.rect.y >= 0 && c.rect.x + c.rect.w <= cv.w &&
                            c.rect.y + c.rect.h <= cv.h);
                EXPECT_FALSE(c.rect.overlaps(banner));
                for (const auto& n : engine::layout_interface(rt, cv)) {
                    if (!n.visible || !(n.widget || frontend::drawn_as_panel(n, cv))) continue;
                    EXPECT_FALSE(c.rect.overlaps(n.rect)) << n.object->path();
                }
            }
        }
    }
}

// In every car level and driving lesson, whichever steering the settings chose, the on-screen
// driving controls (the horn too) lie clear of the level's interface (the parking hint shown
// too, a lesson's key bar) and of the ad banner.
TEST_F(Screen, TheDrivingControlsStayClearOfTheCarLevelsInterfaceAndTheBanner) {
    rt.store().set_int("TruckLevelNum", 12);
    // The car levels (their parking hint shown) and the driving lessons (their key bar).
    std::vector<std::pair<std::string, int>> levels;
    for (int level = 0; level < 12; ++level) levels.emplace_back("gorev", level);
    for (const char* lesson : {"egitim1", "egitim2", "egitim5"}) levels.emplace_back(lesson, -1);
    for (const auto& [scene, level] : levels) {
        if (level >= 0) {
            rt.store().set_int("TruckLevelID", level);
            open(scene, 5);
            const std::string ui = "Levels/Level" + std::to_string(level) + "/UI";
            ASSERT_TRUE(rt.find(ui + "/Hint"));
            rt.find(ui + "/Hint")->set_active(true);
        } else {
            open(scene, 5);
        }
        for (int steering = 0; steering < 4; ++steering) {
            sdk::Vehicles::of(rt).set_mobile_controller(steering);
            for (auto [w, h] : {std::pair{2400, 1080}, {1280, 720}, {800, 600}}) {
                SCOPED_TRACE(scene + " level " + std::to_string(level) + ", steering " +
                             std::to_string(steering) + " at " + std::to_string(w) + "x" +
                             std::to_string(h));
                const engine::UiRect cv = engine::canvas_rect(w, h);
                const auto controls = frontend::driving_controls(rt, cv);
                ASSERT_GE(controls.size(), 4u);
                for (const auto& c : controls) {
                    SCOPED_TRACE(c.name);
                    EXPECT_FALSE(c.rect.overlaps(frontend::banner_rect(cv)));
                    for (const auto& n : engine::layout_interface(rt, cv)) {
                        if (!n.visible || !(n.widget || frontend::drawn_as_panel(n, cv))) continue;
                        EXPECT_FALSE(c.rect.overlaps(n.rect)) << n.object->path();
                    }
                }
            }
        }
    }
}

// Behind a dialog the game cannot be driven: the on-screen controls are not drawn while it is
// up, and come back when it goes.
TEST_F(Screen, TheDrivingControlsArePutAwayBehindADialog) {
    open("gorev", 5);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        frontend::Renderer view(r);
        frontend::UiState ui;
        const auto controls = frontend::driving_controls(rt, engine::canvas_rect(kW, kH));
        ASSERT_FALSE(controls.empty());
        // How much of the controls' boxes the controls change in the picture.
        auto drawn = [&] {
            view.draw(rt, ui, {});
            Picture without(SDL_ConvertSurface(s, s->format, 0));
            view.draw(rt, ui, controls);
            Picture with(SDL_ConvertSurface(s, s->format, 0));
            double d = 0;
            for (const auto& c : controls) d = std::max(d, differing(with, without, c.rect));
            return d;
        };
        EXPECT_GT(drawn(), 0.2);
        EXPECT_FALSE(view.dialog_shown());
        auto& dialog = sdk::make_panel(rt, "Dialog", "Are you sure?");
        EXPECT_EQ(drawn(), 0);
        EXPECT_TRUE(view.dialog_shown());
        dialog.set_active(false);
        EXPECT_GT(drawn(), 0.2);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

// A level's world shows clear of the ad banner's strip: at the start of every car level and
// driving lesson, nothing solid of the level, no zone or spot and not the player's car has its
// middle under the banner (the view frames the lot between the top bar and the banner).
TEST_F(Screen, ALevelsLotShowsClearOfTheBanner) {
    struct Case {
        const char* scene;
        int level;  // -1 for a scene of one level
    };
    std::vector<Case> cases;
    for (int level = 0; level < 12; ++level) cases.push_back({"gorev", level});
    for (const char* lesson : {"egitim1", "egitim2", "egitim5"}) cases.push_back({lesson, -1});
    rt.store().set_int("TruckLevelNum", 12);
    for (const Case& c : cases) {
        if (c.level >= 0) rt.store().set_int("TruckLevelID", c.level);
        open(c.scene, 5);
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
            SCOPED_TRACE(std::string(c.scene) + " level " + std::to_string(c.level) + " at " +
                         std::to_string(w) + "x" + std::to_string(h));
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA8888);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
            {
                frontend::Renderer view(r);
                frontend::UiState ui;
                view.draw(rt, ui, {});
                const engine::UiRect banner = frontend::banner_rect(view.canvas());
                int seen = 0;
                std::function<void(const engine::SceneObject&)> walk =
                    [&](const engine::SceneObject& o) {
                        if (!o.active_in_hierarchy() || engine::is_interface(o)) return;
                        if (o.get<engine::Collider>()) {
                            const SDL_FPoint p = view.world_to_screen(o.position());
                            const float x = p.x / view.scale(), y = p.y / view.scale();
                            if (x >= 0 && y >= 0 && x < view.canvas().w && y < view.canvas().h) {
                                ++seen;
                                EXPECT_FALSE(banner.contains(x, y))
                                    << o.path() << " at " << x << ", " << y;
                            }
                        }
                        for (const auto& ch : o.children()) walk(*ch);
                    };
                for (const auto& root : rt.roots()) walk(*root);
                EXPECT_GT(seen, 3);
            }
            SDL_DestroyRenderer(r);
            SDL_FreeSurface(s);
        }
    }
}

// The Horn button beside the pedals holds the horn key while it is pressed, as the keyboard
// does: the window hands it on as the key's own recorded lines, and it shows held meanwhile.
TEST_F(Screen, TheHornButtonHoldsTheHornKeyWhilePressed) {
    open("gorev", 5);
    const engine::UiRect cv = engine::canvas_rect(kW, kH);
    auto horn = [&] {
        for (const auto& c : frontend::driving_controls(rt, cv))
            if (c.name == "Horn") return c;
        return frontend::ControlBox{};
    };
    const frontend::ControlBox button = horn();
    ASSERT_EQ(button.name, "Horn");
    EXPECT_FALSE(button.held);
    frontend::TouchPad pad;
    auto hand_on = [&](const std::vector<std::string>& expected, bool held) {
        const auto lines = pad.changes();
        EXPECT_EQ(lines, expected);
        for (const auto& l : lines) frontend::apply_event(rt, l);
        run(1);
        EXPECT_EQ(rt.input().held(frontend::kHornKey), held);
        EXPECT_EQ(horn().held, held);
    };
    ASSERT_TRUE(
        pad.press(rt, cv, button.rect.x + button.rect.w / 2, button.rect.y + button.rect.h / 2));
    hand_on({"key\tdown\tK"}, true);
    hand_on({}, true);  // held on
    pad.release();
    hand_on({"key\tup\tK"}, false);
    hand_on({}, false);
}

// The throttle lever by pointer: a press on its track puts the throttle there, a press on the
// handle takes it where it is (wherever on the handle) and a drag moves it as far as the
// pointer went; the plane's throttle follows on the next frame.
TEST_F(Screen, TheThrottleLeverJumpsToThePressedTrackAndMovesFromItsTakenHandle) {
    open("ucak", 2);
    auto* plane = rt.find("Levels/Level0/Plane")->get<PlaneController>();
    ASSERT_TRUE(plane);
    const engine::UiRect cv = engine::canvas_rect(kW, kH);
    frontend::TouchPad pad;
    auto lever = [&] {
        for (const auto& c : frontend::driving_controls(rt, cv))
            if (c.name == "Throttle") return c;
        ADD_FAILURE() << "no throttle lever shown";
        return frontend::ControlBox{};
    };
    const frontend::ControlBox box = lever();
    const float handle = box.rect.w / 2, travel = box.rect.h - handle;
    // The height of a setting's handle middle.
    auto at = [&](float setting) {
        return box.rect.y + box.rect.h - handle / 2 - setting * travel;
    };
    const float x = box.rect.x + box.rect.w / 2;
    auto hand_over = [&] {
        for (const auto& e : pad.changes()) frontend::apply_event(rt, e);
        run(1);
        return plane->state().throttle;
    };

    ASSERT_TRUE(pad.press(rt, cv, x, at(0.75f)));  // on the track, the handle at idle
    EXPECT_NEAR(hand_over(), 0.75f, 1e-4f);
    pad.release();
    EXPECT_NEAR(lever().y, 0.75f, 1e-4f);

    ASSERT_TRUE(pad.press(rt, cv, x, at(0.75f) - handle * 0.4f));  // near the handle's top
    EXPECT_NEAR(hand_over(), 0.75f, 1e-4f);
    pad.drag(x, at(0.75f) - handle * 0.4f + travel * 0.5f);  // half the travel down
    EXPECT_NEAR(hand_over(), 0.25f, 1e-4f);
    pad.drag(x, box.rect.y - 500);  // far above: full, no further
    EXPECT_NEAR(hand_over(), 1, 1e-4f);
    pad.release();

    ASSERT_TRUE(pad.press(rt, cv, x, at(0.1f)));  // on the track below the handle
    EXPECT_NEAR(hand_over(), 0.1f, 1e-4f);
    pad.release();
    EXPECT_TRUE(pad.changes().empty());  // let go, nothing more to hand over
    run(10);
    EXPECT_NEAR(plane->state().throttle, 0.1f, 1e-4f);  // and the throttle stays
}

// A recorded flight line sets the stick as it is, and the lever only when the line moves it:
// a stick line after a lever setting the plane has not taken up yet leaves the setting.
TEST(Recording, AFlightLineSetsTheStickAndTheLeverOnlyWhenItMovesIt) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    sdk::FlightTouch& t = sdk::flight_touch(rt);
    struct Case {
        const char* line;
        float lever, bank, climb;
    } cases[] = {
        {"flight\t0.75 -0.5 1", 0.75f, -0.5f, 1},
        {"flight\t-1 0.25 0", 0.75f, 0.25f, 0},  // the stick alone
        {"flight\t3 -7 9", 1, -1, 1},            // out of range: to the ends
        {"flight\tnan nan 0.5", 1, 0, 0.5f},     // not numbers: no lever, stick centred
        {"flight\t0.5 0", 1, 0, 0.5f},           // a field short: skipped
        {"flight\tfull 0 0", 1, 0, 0.5f},        // damaged: skipped
        {"flight\t0 0 0", 0, 0, 0},              // idle is a setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        frontend::apply_event(rt, c.line);
        EXPECT_FLOAT_EQ(t.lever, c.lever);
        EXPECT_FLOAT_EQ(t.bank, c.bank);
        EXPECT_FLOAT_EQ(t.climb, c.climb);
    }
    // What the window writes reads back the same.
    const sdk::FlightTouch sent{0.123456789f, -0.987654321f, 0.333333333f};
    sdk::FlightTouch read;
    ASSERT_TRUE(frontend::parse_flight(frontend::flight_event(sent).substr(7), read));
    EXPECT_EQ(read.lever, sent.lever);
    EXPECT_EQ(read.bank, sent.bank);
    EXPECT_EQ(read.climb, sent.climb);
}

TEST(Recording, ReadsFramesAndEventsAndRefusesDamagedFiles) {
    std::vector<frontend::RecordedFrame> frames;
    std::string error;
    std::istringstream good("curbside-input 1\nkey\tdown\tUp\nframe\t0.016\nframe\t0.02\nquit\n");
    ASSERT_TRUE(frontend::read_recording(good, frames, error)) << error;
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].events, std::vector<std::string>{"key\tdown\tUp"});
    EXPECT_FLOAT_EQ(frames[0].dt, 0.016f);
    EXPECT_TRUE(frames[1].events.empty());
    EXPECT_EQ(frames[2].events, std::vector<std::string>{"quit"});
    EXPECT_FLOAT_EQ(frames[2].dt, 0);
    for (const char* bad : {"", "something else\n", "curbside-input 1\nframe\tfast\n",
                            "curbside-input 1\nframe\t-1\n", "curbside-input 1\nframe\t5\n"}) {
        SCOPED_TRACE(bad);
        std::istringstream in(bad);
        frames.clear();
        EXPECT_FALSE(frontend::read_recording(in, frames, error));
    }
}

}  // namespace

namespace {

// What a click, a drag, a tap or typing does to each kind of widget, as the window and a
// replay apply it.
TEST(WindowEvents, EachWidgetKindTakesItsInput) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [{"name": "Canvas",
        "children": [
          {"name": "Go", "components": [{"type": "Button"}]},
          {"name": "Off", "components": [{"type": "Button", "interactable": false}]},
          {"name": "Volume", "components": [{"type": "Slider", "minValue": 0, "maxValue": 2}]},
          {"name": "Sound", "components": [{"type": "Toggle"}]},
          {"name": "Name", "components": [{"type": "InputField"}]},
          {"name": "Locked", "components": [{"type": "InputField", "interactable": false}]},
          {"name": "Flag", "components": [{"type": "Dropdown", "options": ["a", "b", "c"]}]}
        ]}]})"),
                                       "t", errors))
        << errors;
    int go = 0, off = 0;
    rt.find("Canvas/Go")->get<engine::Button>()->add_listener([&] { ++go; });
    rt.find("Canvas/Off")->get<engine::Button>()->add_listener([&] { ++off; });
    for (const char* e :
         {"click\tCanvas/Go", "click\tCanvas/Off", "slide\tCanvas/Volume\t5",
          "toggle\tCanvas/Sound", "type\tCanvas/Name\tÖzge 7", "type\tCanvas/Locked\tx",
          "choose\tCanvas/Flag\t2", "click\tCanvas/Nothing", "bogus", "slide\tCanvas/Volume\tloud",
          "choose\tCanvas/Flag\t1x"})
        frontend::apply_event(rt, e);
    EXPECT_EQ(go, 1);
    EXPECT_EQ(off, 0);
    EXPECT_FLOAT_EQ(rt.find("Canvas/Volume")->get<engine::Slider>()->value, 2);  // clamped
    EXPECT_TRUE(rt.find("Canvas/Sound")->get<engine::Toggle>()->isOn);
    EXPECT_EQ(rt.find("Canvas/Name")->get<engine::InputField>()->text, "Özge 7");
    EXPECT_EQ(rt.find("Canvas/Locked")->get<engine::InputField>()->text, "");
    EXPECT_EQ(rt.find("Canvas/Flag")->get<engine::Dropdown>()->value, 2);
    frontend::apply_event(rt, "key\tdown\tA");
    rt.run_frame(0.02f);
    EXPECT_TRUE(rt.input().pressed("A"));
    frontend::apply_event(rt, "quit");
    EXPECT_TRUE(rt.app().quit_requested());
}

TEST_F(Screen, ComingBackToTheForegroundShowsTheAppOpenAd) {
    open("startup", 240);
    auto* net = dynamic_cast<sdk::AdNetwork*>(rt.service<sdk::Ads>());
    ASSERT_TRUE(net);
    ASSERT_FALSE(net->showing());
    // The menu's first loads hold an app-open ad by now: the first return shows it.
    frontend::apply_event(rt, "app\tbackground");
    run(2);
    frontend::apply_event(rt, "app\tforeground");
    run(2);
    EXPECT_EQ(net->load_requests(sdk::AdFormat::AppOpen), 1);
    EXPECT_EQ(net->showing(), sdk::AdFormat::AppOpen);
}

TEST(Sound, SourcesPlayThroughTheMixAtTheListenerVolume) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.assets().add_clip("engine");
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": [{"name": "Car",
        "components": [{"type": "AudioSource", "clip": "engine", "loop": true, "volume": 0.5}]}]})"),
                                       "t", errors))
        << errors;
    auto* src = rt.find("Car")->get<engine::AudioSource>();
    frontend::Audio audio;
    std::vector<float> buf(2048);
    // Past the first 32 ms, where a new volume glides in.
    auto loudness = [&] {
        audio.mix(buf.data(), static_cast<int>(buf.size()));
        float peak = 0;
        for (size_t i = 705; i < buf.size(); ++i) peak = std::max(peak, std::abs(buf[i]));
        return peak;
    };
    audio.update(rt);
    EXPECT_EQ(loudness(), 0);  // nothing started yet
    src->play();
    audio.update(rt);
    float full = loudness();
    EXPECT_GT(full, 0.05f);
    rt.app().listener_volume = 0.5f;
    audio.update(rt);
    EXPECT_NEAR(loudness(), full / 2, full * 0.1f);
    rt.app().listener_volume = 0;  // muted
    audio.update(rt);
    EXPECT_EQ(loudness(), 0);
    rt.app().listener_volume = 1;
    // The volume chosen in the settings scales everything; a save without one plays at full.
    for (auto [saved, share] : {std::pair{0.5f, 0.5f}, std::pair{0.f, 0.f}, std::pair{2.f, 1.f}}) {
        SCOPED_TRACE(saved);
        rt.store().set_float("ses", saved);
        audio.update(rt);
        EXPECT_NEAR(loudness(), full * share, full * 0.1f);
    }
    rt.store().delete_key("ses");
    audio.update(rt);
    EXPECT_NEAR(loudness(), full, full * 0.1f);
    src->stop();
    audio.update(rt);
    EXPECT_EQ(loudness(), 0);  // a stopped loop falls silent
    src->play_one_shot(engine::Clip{"click"});
    audio.update(rt);
    EXPECT_GT(loudness(), 0);
}

}  // namespace
