// The town as the window draws it, offscreen with SDL's software renderer: a light head in the
// colour its view lights, buildings and trees under the cars and walkers, a road's pavement
// and stop line, street lamps lighting a night street. Small worlds of their own over the
// shipped project's materials; not pixel-exact.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "engine/Extensions.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Renderer.hpp"
#include "mission/ParkingLotFit.hpp"
#include "traffic/ViewCarSemaphore.hpp"

namespace {

using engine::json;
using engine::Vec3;

constexpr int kW = 960, kH = 540;

int brightness(SDL_Color c) { return c.r + c.g + c.b; }

bool near(SDL_Color a, SDL_Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// One drawing of the world alone, with the view's mapping from world points to its pixels.
class Shot {
  public:
    explicit Shot(engine::Runtime& rt)
        : s_(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888)) {
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s_);
        {
            frontend::Renderer view(r);
            view.interface_on = false;
            frontend::UiState ui;
            view.draw(rt, ui, {});
            SDL_RenderPresent(r);
            origin_ = view.world_to_screen({});
            ppm_ = view.world_to_screen({1, 0, 0}).x - origin_.x;
        }
        SDL_DestroyRenderer(r);
    }
    ~Shot() { SDL_FreeSurface(s_); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    SDL_Color at(Vec3 p) const {
        SDL_FPoint q = to_screen(p);
        return pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    }
    SDL_Color pixel(int x, int y) const {
        x = std::clamp(x, 0, kW - 1), y = std::clamp(y, 0, kH - 1);
        Uint32 p = static_cast<Uint32*>(s_->pixels)[y * (s_->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, s_->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Pixels within `radius` pixels of a world point that are near a colour.
    int count_near(Vec3 p, int radius, SDL_Color c, int tolerance) const {
        SDL_FPoint q = to_screen(p);
        int n = 0;
        for (int y = static_cast<int>(q.y) - radius; y <= static_cast<int>(q.y) + radius; ++y)
            for (int x = static_cast<int>(q.x) - radius; x <= static_cast<int>(q.x) + radius; ++x)
                if (near(pixel(x, y), c, tolerance)) ++n;
        return n;
    }

  private:
    // Top-down, x to the right and z up the picture.
    SDL_FPoint to_screen(Vec3 p) const { return {origin_.x + p.x * ppm_, origin_.y - p.z * ppm_}; }

    SDL_Surface* s_;
    SDL_FPoint origin_{};
    float ppm_ = 1;
};

class Town : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        rt.app().set_setting("data", CURBSIDE_SOURCE_DATA);
        ASSERT_TRUE(rt.load_project());
        engine::install_extensions(rt, engine::RunMode::Game);
    }
    void load(json objects) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(json{{"objects", std::move(objects)}}, "t", errors))
            << errors;
        rt.run_frame(1.f / 60);
    }
    engine::Runtime rt;
};

// A straight lane of 120 m along z through the origin: the street most drawings stand on.
json straight_lane() {
    return {
        {"name", "Lane"},
        {"components",
         json::array(
             {{{"type", "TrafficLane"}, {"loop", false}, {"points", {{0, 0, -60}, {0, 0, 60}}}}})}};
}

json piece(const std::string& name, const std::string& material, Vec3 at, Vec3 size) {
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"scale", {size.x, size.y, size.z}},
            {"components", json::array({{{"type", "MeshRenderer"}, {"materials", {material}}}})}};
}

TEST_F(Town, ALightHeadShowsTheColourItsViewLights) {
    auto lamp = [](const std::string& name) {
        return json{{"name", name},
                    {"components",
                     json::array({{{"type", "MeshRenderer"},
                                   {"materials", {"TrafficLightBody", "TrafficLampGlass"}}}})}};
    };
    load(json::array({{{"name", "Light"},
                       {"components", json::array({{{"type", "ViewCarSemaphore"},
                                                    {"mshG", "Light/Green"},
                                                    {"mshR", "Light/Red"},
                                                    {"mshY", "Light/Yellow"},
                                                    {"mshA", "Light/Arrow"}}})},
                       {"children", json::array({lamp("Green"), lamp("Red"), lamp("Yellow"),
                                                 lamp("Arrow")})}}}));
    auto* view = rt.find("Light")->get<ViewCarSemaphore>();
    ASSERT_TRUE(view);
    struct Case {
        const char* lit;
        std::function<void(bool)> change;
    };
    const SDL_Color red{235, 40, 35, 255}, yellow{245, 200, 30, 255}, green{40, 220, 80, 255};
    const std::vector<std::pair<Case, SDL_Color>> cases = {
        {{"red", [&](bool on) { view->ChangeRed(on); }}, red},
        {{"yellow", [&](bool on) { view->ChangeYellow(on); }}, yellow},
        {{"green", [&](bool on) { view->ChangeGreen(on); }}, green},
    };
    for (const auto& [lit, colour] : cases) {
        SCOPED_TRACE(lit.lit);
        for (const auto& [other, unused] : cases) other.change(false);
        view->ChangeArrow(false);
        lit.change(true);
        Shot shot(rt);
        for (SDL_Color c : {red, yellow, green}) {
            int n = shot.count_near(view->object().position(), 40, c, 30);
            if (near(c, colour, 0))
                EXPECT_GT(n, 10);
            else
                EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(Town, BuildingsAndTreesLieUnderTheCarsAndWalkers) {
    load(json::array(
        {piece("House", "RoofSlate", {0, 0, 0}, {16, 12, 16}),
         piece("Tree", "TreeOak", {14, 0, 0}, {6, 7, 6}),
         {{"name", "Car"},
          {"tag", "Player"},
          {"position", {0, 0, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1.5, 4}}}})},
          {"children",
           json::array({{{"name", "Body"},
                         {"components", json::array({{{"type", "MeshRenderer"},
                                                      {"materials", {"Vehicle1Body"}}}})}}})}},
         {{"name", "Walker"},
          {"position", {14, 0, 0}},
          {"components", json::array({{{"type", "StandingPeopleController"}}})}}}));
    Shot with(rt);
    rt.find("House")->set_active(false);
    rt.find("Tree")->set_active(false);
    Shot without(rt);
    // The car and the walker look the same over the building and the tree as over the
    // ground; the roof and the crown show beside them.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0.3f, 0, 1}, Vec3{14, 0, 0}})
        EXPECT_TRUE(near(with.at(p), without.at(p), 0)) << p.x << " " << p.z;
    for (Vec3 p : {Vec3{-5, 0, 5}, Vec3{15.5f, 0, 1.5f}})
        EXPECT_FALSE(near(with.at(p), without.at(p), 6)) << p.x << " " << p.z;
}

TEST_F(Town, ASolidBuildingAndTreeAreDrawnAsTheLooseOnes) {
    auto town = [](bool solid) {
        json house = piece("House", "FlatRoofGrey", {0, 0, 0}, {16, 12, 10});
        json tree = piece("Tree", "TreeOak", {14, 0, 0}, {6, 7, 6});
        if (solid) {
            house["components"].push_back({{"type", "BoxCollider"}});
            tree["components"].push_back({{"type", "CircleCollider"}, {"radius", 0.07}});
        }
        return json::array({house, tree});
    };
    load(town(false));
    Shot loose(rt);
    load(town(true));
    Shot solid(rt);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{-6, 0, 3}, Vec3{7.5f, 0, -4.5f}, Vec3{14, 0, 0},
                   Vec3{15.5f, 0, 1.5f}})
        EXPECT_TRUE(near(loose.at(p), solid.at(p), 0)) << p.x << " " << p.z;
}

TEST_F(Town, ARoadHasAPavementBesideItAndAStopLineWhereItsCarsWait) {
    load(
        json::array({{{"name", "Lane"},
                      {"components", json::array({{{"type", "TrafficLane"},
                                                   {"loop", false},
                                                   {"points", {{0, 0, -60}, {0, 0, 0}, {0, 0, 60}}},
                                                   {"stops", {1}}}})}}}));
    Shot shot(rt);
    const SDL_Color asphalt = shot.at({1.5f, 0, 12}), ground = shot.at({30, 0, 12});
    // At the stop, across the lane from the road's middle to the kerb: the line.
    for (float x : {-2.f, 0.f, 1.5f, 2.5f})
        EXPECT_GT(brightness(shot.at({x, 0, 0})), brightness(asphalt) + 300) << x;
    // Beyond the kerb a pavement, lighter than both the road and the ground, on both sides.
    for (float x : {-7.5f, 7.5f}) {
        SDL_Color pavement = shot.at({x, 0, 12});
        EXPECT_GT(brightness(pavement), brightness(asphalt) + 150) << x;
        EXPECT_GT(brightness(pavement), brightness(ground) + 150) << x;
    }
}

TEST_F(Town, UnderANightSkyTheStreetIsDarkAndLitLampsLightItAgain) {
    load(json::array(
        {straight_lane(),
         {{"name", "Lamp"},
          {"position", {6, 6, 0}},
          {"components", json::array({{{"type", "Light"}}, {{"type", "EnableLights"}}})}}}));
    auto* light = rt.find("Lamp")->get<engine::Light>();
    const Vec3 street{3, 0, 1}, far_away{-1.5f, 0, 40};
    light->set_enabled(false);
    Shot day(rt);
    rt.render().skybox = rt.assets().material("NightSky");
    Shot dark(rt);
    light->set_enabled(true);
    Shot lit(rt);
    EXPECT_LT(brightness(dark.at(street)), brightness(day.at(street)));
    EXPECT_GT(brightness(lit.at(street)), brightness(dark.at(street)) + 40);
    // Far from the lamp the night stays as dark.
    EXPECT_TRUE(near(lit.at(far_away), dark.at(far_away), 2));
    // By day the sun outshines the lamp: the street is as it was, only its glass shows lit.
    rt.render().skybox = nullptr;
    Shot lit_by_day(rt);
    EXPECT_TRUE(near(lit_by_day.at(street), day.at(street), 2));
    EXPECT_GT(brightness(lit_by_day.at({6, 0, 0})), brightness(day.at({6, 0, 0})) + 150);
}

// After dark a car lights the road ahead of it and shows its lamps; by day the road ahead
// and behind it look the same.
TEST_F(Town, AfterDarkACarsHeadlampsLightTheRoadAhead) {
    load(json::array(
        {straight_lane(),
         {{"name", "Car"},
          {"tag", "Player"},
          {"position", {1.5, 0, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1.5, 4}}}})}}}));
    const Vec3 ahead{1.5f, 0, 7}, behind{1.5f, 0, -7}, tail{2.1f, 0, -1.9f};
    Shot day(rt);
    EXPECT_TRUE(near(day.at(ahead), day.at(behind), 2));
    rt.render().skybox = rt.assets().material("NightSky");
    Shot night(rt);
    EXPECT_GT(brightness(night.at(ahead)), brightness(night.at(behind)) + 30);
    const SDL_Color lamp = night.at(tail);
    EXPECT_GT(lamp.r, 200);
    EXPECT_LT(lamp.g, 100);
}

// The bay a city mission asks for: a bold line round it that stands out from the road by day
// and by night, and the bay turns green while the car waits in it.
TEST_F(Town, TheMissionsParkingBayIsPlainByDayAndNight) {
    load(json::array(
        {straight_lane(),
         {{"name", "Waiting"}, {"active", false}},
         {{"name", "Spot"},
          {"position", {1.5, 0, 0}},
          {"components",
           json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 1, 6.5}}},
                        {{"type", "ParkingTrigger"}, {"bekle", "Waiting"}},
                        {{"type", "MeshRenderer"}, {"materials", {"Default"}}}})}}}));
    const Vec3 line{1.5f, 0, 3.15f}, inside{0.5f, 0, 2}, road{1.5f, 0, 12};
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        rt.render().skybox = night ? rt.assets().material("NightSky") : nullptr;
        rt.find("Waiting")->set_active(false);
        Shot free(rt);
        EXPECT_GT(brightness(free.at(line)), brightness(free.at(road)) + 300);
        EXPECT_GT(free.at(inside).b, free.at(road).b + 60);  // blue paint
        rt.find("Waiting")->set_active(true);
        Shot taken(rt);
        EXPECT_GT(taken.at(inside).g, taken.at(inside).b + 40);  // green
    }
}

}  // namespace

namespace {

// In the city the view runs ahead of the car the way it goes, so the road ahead shows; a
// sudden stop (a knock against a wall) eases it back rather than jolting the picture.
TEST_F(Town, InTheCityTheViewRunsAheadOfTheCarTheWayItGoes) {
    load(json::array(
        {straight_lane(),
         {{"name", "Car"},
          {"tag", "Player"},
          {"position", {20, 0, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1.5, 4}}},
                                      {{"type", "Rigidbody"}, {"isKinematic", true}}})}}}));
    engine::SceneObject* car = rt.find("Car");
    auto* body = car->get<engine::Rigidbody>();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    {
        // Where the car is drawn by a view that has followed it for a while.
        frontend::Renderer view(r);
        view.interface_on = false;
        frontend::UiState ui;
        auto drawn = [&] {
            view.draw(rt, ui, {});
            return view.world_to_screen(car->position());
        };
        struct Case {
            const char* going;
            Vec3 velocity;
            float dx, dy;  // the car from the picture's middle: the sign, or 0 for none
        };
        const Case cases[] = {
            {"standing", {0, 0, 0}, 0, 0}, {"east", {15, 0, 0}, -1, 0},
            {"west", {-15, 0, 0}, 1, 0},   {"north", {0, 0, 15}, 0, 1},
            {"south", {0, 0, -15}, 0, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.going);
            body->set_velocity(c.velocity);
            for (int i = 0; i < 120; ++i) {
                rt.run_frame(1.f / 60);
                body->set_velocity(c.velocity);
                if (i % 10 == 0) drawn();
            }
            SDL_FPoint at = drawn();
            const float dx = at.x - kW / 2.f, dy = at.y - kH / 2.f;
            for (auto [off, sign, span] : {std::tuple{dx, c.dx, kW}, std::tuple{dy, c.dy, kH}}) {
                if (sign == 0)
                    EXPECT_LT(std::fabs(off), 0.02f * static_cast<float>(span)) << off;
                else
                    EXPECT_GT(off * sign, 0.15f * static_cast<float>(span)) << off;
            }
        }
        // Stopped dead at speed: one frame later the car has moved little on the picture.
        body->set_velocity({15, 0, 0});
        for (int i = 0; i < 120; ++i) {
            rt.run_frame(1.f / 60);
            body->set_velocity({15, 0, 0});
            if (i % 10 == 0) drawn();
        }
        SDL_FPoint before = drawn();
        body->set_velocity({});
        rt.run_frame(1.f / 60);
        SDL_FPoint after = drawn();
        EXPECT_LT(std::fabs(after.x - before.x), 0.03f * kW);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(s);
}

// A cyclist among the cars shows as plainly as a walker on the pavement does.
TEST_F(Town, ACyclistShowsAsPlainlyAsAWalker) {
    load(json::array(
        {straight_lane(),
         {{"name", "Bike"},
          {"tag", "Bcycle"},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {0.6, 1.5, 1.8}}},
                                      {{"type", "BicycleRider"},
                                       {"lane", "Lane"},
                                       {"pointIndex", 1},
                                       {"maxSpeed", 0}}})}},
         {{"name", "Walker"},
          {"position", {8, 0, 0}},
          {"components", json::array({{{"type", "StandingPeopleController"}}})}}}));
    Shot with(rt);
    rt.find("Bike")->set_active(false);
    rt.find("Walker")->set_active(false);
    Shot without(rt);
    // The ground the one or the other changes, sampled every 10 cm over 5 m by 5 m.
    auto seen = [&](Vec3 c) {
        int n = 0;
        for (float x = -2.5f; x < 2.5f; x += 0.1f)
            for (float z = -2.5f; z < 2.5f; z += 0.1f)
                if (!near(with.at(c + Vec3{x, 0, z}), without.at(c + Vec3{x, 0, z}), 10)) ++n;
        return n;
    };
    const int bike = seen({0, 0, 0}), walker = seen({8, 0, 0});
    EXPECT_GT(walker, 0);
    EXPECT_GT(bike, walker * 6 / 10) << bike << " against " << walker;
}

// A car a mission drives itself (a convoy's) or puts across the road as a kinematic body (the
// police's) shows as a car with its windscreen, not as a wall.
TEST_F(Town, ACarAMissionDrivesOrParksIsDrawnAsACar) {
    struct Case {
        const char* what;
        json components;
    };
    const Case cases[] = {
        {"convoy", json::array({{{"type", "Rigidbody"}, {"mass", 2200}},
                                {{"type", "BoxCollider"}, {"size", {2, 1.6, 5}}},
                                {{"type", "VehicleController"}, {"canControl", false}},
                                {{"type", "MeshRenderer"}, {"materials", {"Default"}}}})},
        {"police", json::array({{{"type", "BoxCollider"}, {"size", {2, 1.5, 4.5}}},
                                {{"type", "Rigidbody"}, {"isKinematic", true}}})},
    };
    const SDL_Color glass{38, 50, 68, 255}, wall{150, 140, 122, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(json::array({{{"name", "Car"}, {"components", c.components}}}));
        Shot shot(rt);
        EXPECT_TRUE(near(shot.at({0, 0, 0.6f}), glass, 8));  // the windscreen
        EXPECT_FALSE(near(shot.at({0.5f, 0, -1.5f}), wall, 8));
    }
}

// A car level's lot is paved as far as its walls reach, and a little beyond, on grass.
TEST_F(Town, ACarLevelsLotIsPavedOnGrass) {
    load(json::array(
        {{{"name", "Car"},
          {"tag", "Player"},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1.5, 4}}}})}},
         {{"name", "Kerb"},
          {"position", {6, 0, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {0.4, 1, 30}}}})}}}));
    Shot shot(rt);
    const SDL_Color paved = shot.at({3, 0, 8}), beyond = shot.at({12, 0, 8});
    EXPECT_TRUE(near(shot.at({-3, 0, 12}), paved, 2));  // by the car and along the kerb
    EXPECT_GT(beyond.g, beyond.r + 20);                 // grass
    EXPECT_FALSE(near(paved, beyond, 20));
}

// A lot fitted to a longer vehicle shows its bay as long as that vehicle's, not a car's.
TEST_F(Town, AParkingMarkerTakesTheSizeOfTheLotFittedToTheVehicle) {
    load(json::array(
        {{{"name", "Truck"},
          {"tag", "Player"},
          {"position", {-6, 0, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {2.7, 3, 8.4}}}})}},
         {{"name", "Spot"},
          {"components", json::array({{{"type", "MeshRenderer"}, {"materials", {"ParkSpot"}}},
                                      {{"type", "ParkingLotFit"}}})}}}));
    auto* fit = rt.find("Spot")->get<ParkingLotFit>();
    ASSERT_TRUE(fit);
    const SDL_Color white{255, 255, 255, 255};
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        fit->scale = scale;
        Shot shot(rt);
        // The bay's far ends and sides.
        float end = 2.9f * scale, side = scale > 1 ? 1.45f * 2.7f / 1.8f : 1.45f;
        EXPECT_TRUE(near(shot.at({0.5f, 0, end}), white, 40));
        EXPECT_TRUE(near(shot.at({side, 0, 1}), white, 40));
        if (scale > 1) {
            EXPECT_FALSE(near(shot.at({0.5f, 0, 2.9f}), white, 40));
        }
    }
}

}  // namespace
