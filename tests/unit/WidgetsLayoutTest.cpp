// Widget layout: anchors, the automatic flow, and every shipped panel laid out inside a
// 1280x720 and an 800x600 window with nothing shown together overlapping.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "engine/WidgetsLayout.hpp"
#include "flow/LevelSelection.hpp"
#include "flow/Success.hpp"
#include "frontend/Renderer.hpp"
#include "mission/CityMissionLoader.hpp"

namespace {

engine::UiRect rect_of(const std::vector<engine::UiNode>& nodes, const std::string& path) {
    for (const auto& n : nodes)
        if (n.object->path() == path) return n.rect;
    ADD_FAILURE() << "not laid out: " << path;
    return {};
}

bool load(engine::Runtime& rt, const char* scene_json) {
    std::string errors;
    bool ok = rt.load_scene_json_now(engine::json::parse(scene_json), "t", errors);
    EXPECT_TRUE(ok) << errors;
    return ok;
}

TEST(WidgetsLayout, AnchorsPlaceRectanglesInTheParent) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    ASSERT_TRUE(load(rt, R"({"objects": [{"name": "Canvas", "children": [
        {"name": "Bar", "components": [{"type": "Layout", "anchor": "top", "height": 60}],
         "children": [{"name": "Coins", "components": [{"type": "Text", "text": "10"},
            {"type": "Layout", "anchor": "right", "width": 200, "x": -10}]}]},
        {"name": "Corner", "components": [{"type": "Button"},
            {"type": "Layout", "anchor": "bottom-left", "x": 20, "y": -20, "width": 100, "height": 50}]},
        {"name": "Inset", "components": [{"type": "Image"},
            {"type": "Layout", "anchor": "fill", "x": 100, "y": 50}]}
    ]}]})"));
    auto nodes = engine::layout_interface(rt, engine::canvas_rect(1280, 720));
    struct Case {
        const char* path;
        float x, y, w, h;
    } cases[] = {
        {"Canvas/Bar", 0, 0, 1280, 60},
        {"Canvas/Bar/Coins", 1070, 0, 200, 60},
        {"Canvas/Corner", 20, 650, 100, 50},
        {"Canvas/Inset", 100, 50, 1080, 620},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = rect_of(nodes, c.path);
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.y, c.y);
        EXPECT_FLOAT_EQ(r.w, c.w);
        EXPECT_FLOAT_EQ(r.h, c.h);
    }
    // An 800x600 window scales by 0.625: the canvas is 1280 wide and 960 high.
    auto tall = engine::canvas_rect(800, 600);
    EXPECT_FLOAT_EQ(tall.w, 1280);
    EXPECT_FLOAT_EQ(tall.h, 960);
    EXPECT_FLOAT_EQ(rect_of(engine::layout_interface(rt, tall), "Canvas/Corner").y, 890);
}

TEST(WidgetsLayout, WidgetsWithoutALayoutFlowApartAndLabelsFillTheirButton) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    std::string kids;
    for (int i = 0; i < 14; ++i)
        kids += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) +
                R"(", "components": [{"type": "Button"}], "children": [{"name": "Label",
                "components": [{"type": "Text", "text": "x"}]}, {"name": "Lock",
                "components": [{"type": "Image"}]}]})";
    ASSERT_TRUE(
        load(rt, (R"({"objects": [{"name": "Canvas", "children": [)" + kids + "]}]}").c_str()));
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}, std::pair{640, 360}}) {
        auto canvas = engine::canvas_rect(w, h);
        EXPECT_TRUE(engine::layout_problems(rt, canvas).empty());
        auto nodes = engine::layout_interface(rt, canvas);
        auto b = rect_of(nodes, "Canvas/B3");
        auto label = rect_of(nodes, "Canvas/B3/Label");
        auto lock = rect_of(nodes, "Canvas/B3/Lock");
        EXPECT_FLOAT_EQ(label.x, b.x);
        EXPECT_FLOAT_EQ(label.w, b.w);
        EXPECT_TRUE(lock.inside(b));
        EXPECT_GT(lock.x, b.x + b.w / 2);
    }
}

TEST(WidgetsLayout, ProblemsNameWidgetsOffTheCanvasAndOverlapsShownTogether) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    ASSERT_TRUE(load(rt, R"({"objects": [{"name": "Canvas", "children": [
        {"name": "Off", "components": [{"type": "Text", "text": "far"},
            {"type": "Layout", "anchor": "top-left", "x": 1200, "width": 200}]},
        {"name": "A", "components": [{"type": "Button"},
            {"type": "Layout", "anchor": "center"}]},
        {"name": "B", "components": [{"type": "Button"},
            {"type": "Layout", "anchor": "center", "x": 100}]},
        {"name": "Panel", "active": false, "children": [
            {"name": "C", "components": [{"type": "Button"}, {"type": "Layout", "anchor": "center"}]}
        ]}
    ]}]})"));
    auto p = engine::layout_problems(rt, engine::canvas_rect(1280, 720));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NE(p[0].find("Canvas/Off: outside the canvas"), std::string::npos) << p[0];
    EXPECT_NE(p[1].find("Canvas/A"), std::string::npos) << p[1];
    EXPECT_NE(p[1].find("overlaps Canvas/B"), std::string::npos) << p[1];
    // A hidden panel is shown on its own: its button is not compared with the canvas's.
    EXPECT_EQ(engine::layout_problems(rt, engine::canvas_rect(1280, 720), false).size(), 1u);
}

// What a player sees at once, from every canvas and template of the loaded scenes: the
// widgets and panels shown now, in draw order. A widget behind a backdrop (a picture over the
// whole window, as a dialog puts up) is hidden by it. Otherwise no widget may overlap another
// one shown with it, nor lie under a panel drawn after it that it does not belong to.
std::vector<std::string> shown_overlaps(const engine::Runtime& rt, engine::UiRect canvas) {
    const auto nodes = engine::layout_interface(rt, canvas);
    auto inside_widget = [](const engine::SceneObject& o) {
        for (auto* p = o.parent(); p; p = p->parent())
            if (engine::is_widget(*p)) return true;
        return false;
    };
    auto within = [](const engine::SceneObject& o, const engine::SceneObject& panel) {
        for (auto* p = &o; p; p = p->parent())
            if (p == &panel) return true;
        return false;
    };
    std::vector<const engine::UiNode*> shown;
    for (const auto& n : nodes) {
        if (!n.visible || inside_widget(*n.object)) continue;
        if (!n.widget) {
            if (frontend::drawn_as_panel(n, canvas)) shown.push_back(&n);
            continue;
        }
        const auto* l = n.object->get<engine::Layout>();
        if (l && l->order < 0) {
            if (canvas.inside(n.rect)) shown.clear();  // a backdrop: what came before is behind it
            continue;                                  // a background of its panel
        }
        shown.push_back(&n);
    }
    std::vector<std::string> problems;
    auto rect = [](const engine::UiNode& n) {
        const auto& r = n.rect;
        return n.object->path() + " (" + std::to_string(static_cast<int>(r.x)) + ", " +
               std::to_string(static_cast<int>(r.y)) + ", " +
               std::to_string(static_cast<int>(r.w)) + " x " +
               std::to_string(static_cast<int>(r.h)) + ")";
    };
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const auto &a = *shown[i], &b = *shown[j];  // a is drawn first
            if (!a.widget || !a.rect.overlaps(b.rect)) continue;
            if (b.widget)
                problems.push_back(rect(a) + " overlaps " + rect(b));
            else if (!within(*a.object, *b.object))
                problems.push_back(rect(a) + " is under the panel " + rect(b));
        }
    return problems;
}

// Shown widgets and panels in the strip along the bottom where the ad banner is drawn: the
// banner would hide them.
std::vector<std::string> under_the_banner(const engine::Runtime& rt, engine::UiRect canvas) {
    std::vector<std::string> problems;
    const auto banner = frontend::banner_rect(canvas);
    for (const auto& n : engine::layout_interface(rt, canvas)) {
        if (!n.visible || !(n.widget || frontend::drawn_as_panel(n, canvas))) continue;
        const auto* l = n.object->get<engine::Layout>();
        if (l && l->order < 0 && canvas.inside(n.rect)) continue;  // a backdrop over everything
        if (n.rect.overlaps(banner))
            problems.push_back(
                n.object->path() + " (" + std::to_string(static_cast<int>(n.rect.x)) + ", " +
                std::to_string(static_cast<int>(n.rect.y)) + ", " +
                std::to_string(static_cast<int>(n.rect.w)) + " x " +
                std::to_string(static_cast<int>(n.rect.h)) + ") is under the banner");
    }
    return problems;
}

// Shown buttons whose label cannot be read: shrunk by their flow to well under their own
// height (a row too narrow for them wraps them into lines and shrinks them all), or with a
// second text laid over the label of their own (a price printed across the name).
std::vector<std::string> unreadable_buttons(const engine::Runtime& rt, engine::UiRect canvas) {
    std::vector<std::string> problems;
    const auto nodes = engine::layout_interface(rt, canvas);
    for (const auto& n : nodes) {
        if (!n.visible || !n.object->get<engine::Button>()) continue;
        if (n.object->get<engine::Text>())
            for (const auto& m : nodes)
                if (m.visible && m.object->parent() == n.object && m.object->get<engine::Text>() &&
                    m.rect.contains(n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2))
                    problems.push_back(m.object->path() + " is printed over its button's label");
        const auto* l = n.object->get<engine::Layout>();
        if (l && l->anchor != "flow") continue;  // placed, not flowed
        const float own = l && l->height > 0 ? l->height : 56;
        if (n.rect.h < 0.75f * own)
            problems.push_back(n.object->path() + " is shrunk to " +
                               std::to_string(static_cast<int>(n.rect.h)) + " high of its " +
                               std::to_string(static_cast<int>(own)));
    }
    return problems;
}

TEST(WidgetsLayout, WidgetsShownTogetherFromDifferentCanvasesMayNotOverlap) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    ASSERT_TRUE(load(rt, R"({"objects": [
        {"name": "Menu", "children": [
            {"name": "Play", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "top-left", "width": 200, "height": 50}]},
            {"name": "Quit", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "bottom-right", "width": 200, "height": 50}]}]},
        {"name": "Offers", "children": [
            {"name": "Bar", "components": [{"type": "Layout", "anchor": "top-left", "x": 100,
                "width": 300, "height": 200}], "children": [
                {"name": "Coins", "components": [{"type": "Button"}]}]},
            {"name": "Gift", "components": [{"type": "Button"},
                {"type": "Layout", "anchor": "bottom-right", "x": -150, "width": 200}]}]},
        {"name": "Dialog", "active": false, "children": [
            {"name": "Backdrop", "components": [{"type": "Image"},
                {"type": "Layout", "anchor": "backdrop", "order": -1}]},
            {"name": "Accept", "components": [{"type": "Button"}]}]}
    ]})"));
    const auto canvas = engine::canvas_rect(1280, 720);
    // Each canvas on its own is fine; together the offers are drawn over the menu's buttons.
    EXPECT_TRUE(engine::layout_problems(rt, canvas).empty());
    auto p = shown_overlaps(rt, canvas);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NE(p[0].find("Menu/Play (0, 0, 200 x 50) is under the panel Offers/Bar"),
              std::string::npos)
        << p[0];
    EXPECT_NE(p[1].find("Menu/Quit (1080, 670, 200 x 50) overlaps Offers/Gift"), std::string::npos)
        << p[1];
    // A dialog's backdrop hides everything behind it; its own button is alone in front.
    rt.find("Dialog")->set_active(true);
    EXPECT_TRUE(shown_overlaps(rt, canvas).empty());
}

// A shipped scene as the game shows it: on a fresh save or with a profile made, after the
// first frame (loaders pick their level at start) and after two seconds, when the services
// have put their dialogs up; the ad banner may be up in any of them.
struct Shown {
    const char* scene;
    bool profile;
    int frames;
};

void PrintTo(const Shown& s, std::ostream* out) {
    *out << s.scene << (s.profile ? " with a profile" : "") << " after " << s.frames << " frames";
}

class ShippedLayout : public ::testing::TestWithParam<Shown> {};

TEST_P(ShippedLayout, FitsBothWindowsWithoutOverlaps) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    engine::install_extensions(rt, engine::RunMode::Scenario);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    const Shown& c = GetParam();
    if (c.profile) rt.store().set_int("giris", 1);
    std::string errors;
    ASSERT_TRUE(rt.load_scene_now(c.scene, errors)) << errors;
    for (int f = 0; f < c.frames; ++f) rt.run_frame(1.f / 60);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
        auto problems = engine::layout_problems(rt, engine::canvas_rect(w, h));
        for (auto& line : shown_overlaps(rt, engine::canvas_rect(w, h))) problems.push_back(line);
        for (auto& line : unreadable_buttons(rt, engine::canvas_rect(w, h)))
            problems.push_back(line);
        for (auto& line : under_the_banner(rt, engine::canvas_rect(w, h))) problems.push_back(line);
        std::string all;
        for (size_t i = 0; i < problems.size() && i < 12; ++i) all += problems[i] + "\n";
        EXPECT_TRUE(problems.empty()) << w << "x" << h << ": " << problems.size() << " problems\n"
                                      << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShippedLayout,
                         ::testing::Values(Shown{"startup", false, 1}, Shown{"giris", false, 1},
                                           Shown{"giris", false, 120}, Shown{"giris", true, 1},
                                           Shown{"giris", true, 120}, Shown{"gorev", false, 1},
                                           Shown{"ucak", false, 1}, Shown{"oyun", false, 1},
                                           Shown{"sehir", false, 1}, Shown{"sehir", false, 120},
                                           Shown{"Shop", false, 1}, Shown{"Garage", false, 1}));

// Each entry of the menu opens its screen clear of everything else still shown (the offers'
// bar, the profile bar, the ad banner), for a player with a profile who finished the driving
// school; so do the garage's, the profile card's and the settings' own screens.
TEST(ShippedMenu, EveryEntryOpensItsScreenClearOfTheRest) {
    const std::vector<std::vector<const char*>> presses = {
        {"Canvas/MainPanel/CarMissions"},
        {"Canvas/MainPanel/PlaneMissions"},
        {"Canvas/MainPanel/SniperMissions"},
        {"Canvas/MainPanel/City"},
        {"Canvas/MainPanel/Garage"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Paint"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Upgrade"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Rentals"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Customize"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Customize",
         "Canvas/Garage/CustomiseMenu/Tabs/Rims"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Customize",
         "Canvas/Garage/CustomiseMenu/Tabs/Drivers"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/MainMenu/Customize",
         "Canvas/Garage/CustomiseMenu/Tabs/Rims", "Canvas/Garage/CustomiseMenu/Rims/Item10"},
        {"Canvas/MainPanel/Garage", "Canvas/Garage/SelectButtons/Next",
         "Canvas/Garage/MainMenu/Buy"},
        {"Canvas/MainPanel/Statistics"},
        {"Canvas/MainPanel/Quit"},
        {"Canvas/ProfileBar/Profile"},
        {"Canvas/ProfileBar/Profile", "Canvas/ProfileCard/Actions/Rename"},
        {"Canvas/ProfileBar/Profile", "Canvas/ProfileCard/Actions/Avatar"},
        {"Canvas/ProfileBar/Profile", "Canvas/ProfileCard/Actions/Flag"},
        {"Canvas/ProfileBar/Profile", "Canvas/ProfileCard/Actions/Form"},
        {"Canvas/ProfileBar/Settings"},
        {"Canvas/ProfileBar/Settings", "Canvas/Settings/Tabs/Sound"},
        {"Canvas/ProfileBar/Settings", "Canvas/Settings/Tabs/Controls"},
        {"Canvas/ProfileBar/Settings", "Canvas/Settings/Tabs/Data"},
        {"Services/Bar/Leaderboard"}};
    for (const auto& entry : presses) {
        SCOPED_TRACE(entry.back());
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        engine::install_extensions(rt, engine::RunMode::Scenario);
        rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
        ASSERT_TRUE(rt.load_project());
        rt.store().set_int("giris", 1);
        rt.store().set_int("egitim", 1);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_now("giris", errors)) << errors;
        for (int f = 0; f < 5; ++f) rt.run_frame(1.f / 60);
        ASSERT_TRUE(rt.find("ConsentForm/Accept"));
        rt.find("ConsentForm/Accept")->get<engine::Button>()->click();
        rt.run_frame(1.f / 60);
        for (const char* path : entry) {
            auto* button = rt.find(path) ? rt.find(path)->get<engine::Button>() : nullptr;
            ASSERT_TRUE(button) << path;
            EXPECT_TRUE(button->interactable && button->object().active_in_hierarchy()) << path;
            button->click();
            rt.run_frame(1.f / 60);
        }
        auto expect_clear = [&](const char* state) {
            for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
                auto problems = shown_overlaps(rt, engine::canvas_rect(w, h));
                for (auto& line : unreadable_buttons(rt, engine::canvas_rect(w, h)))
                    problems.push_back(line);
                // The garage puts the banner away: its menu has the bottom to itself.
                if (std::string_view(entry.front()) != "Canvas/MainPanel/Garage")
                    for (auto& line : under_the_banner(rt, engine::canvas_rect(w, h)))
                        problems.push_back(line);
                EXPECT_TRUE(problems.empty())
                    << state << ", " << w << "x" << h << ": " << problems.size()
                    << " problems, the first " << (problems.empty() ? "" : problems.front());
            }
        };
        expect_clear("opened");
        // The profile bar, where it is still shown, opens its card over whatever is open.
        engine::SceneObject* profile = rt.find("Canvas/ProfileBar/Profile");
        if (profile && profile->active_in_hierarchy()) {
            profile->get<engine::Button>()->click();
            rt.run_frame(1.f / 60);
            expect_clear("then the profile card");
        }
    }
}

// Every level of the modes, the city's missions and the driving school's lessons, each as it
// is shown a few frames after its scene loaded.
struct Mode {
    const char* scene;
    const char* index_key;  // "" for a scene of one level
};

void for_each_level(std::initializer_list<Mode> modes,
                    const std::function<void(engine::Runtime&)>& check) {
    for (Mode m : modes) {
        // Level by level until an index past the last (the city's is its free drive).
        for (int index = 0;; ++index) {
            SCOPED_TRACE(std::string(m.scene) + " level " + std::to_string(index));
            engine::Runtime rt;
            rt.log().set_stream(nullptr);
            engine::install_extensions(rt, engine::RunMode::Scenario);
            rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
            ASSERT_TRUE(rt.load_project());
            if (*m.index_key) rt.store().set_int(m.index_key, index);
            std::string errors;
            ASSERT_TRUE(rt.load_scene_now(m.scene, errors)) << errors;
            for (int f = 0; f < 3; ++f) rt.run_frame(1.f / 60);
            check(rt);
            bool past_the_last = true;
            for (const auto* loader : rt.find_components<engine::Component>())
                if (const auto* l = dynamic_cast<const ModeLevelLoader*>(loader))
                    past_the_last = index + 1 >= static_cast<int>(l->Levels.size());
                else if (const auto* c = dynamic_cast<const CityMissionLoader*>(loader))
                    past_the_last = index >= static_cast<int>(c->Missions.size());
            if (!*m.index_key || past_the_last) break;
        }
    }
}

// Nothing a player reads or presses in a level is hidden behind the ad banner.
TEST(ShippedLevels, LeaveTheBannerStripFree) {
    for_each_level({{"gorev", "TruckLevelID"},
                    {"ucak", "TruckLevelIDucak"},
                    {"oyun", "TruckLevelIDsniper"},
                    {"sehir", "arabalevelID"},
                    {"egitim1", ""},
                    {"egitim2", ""},
                    {"egitim3", ""},
                    {"egitim4", ""},
                    {"egitim5", ""}},
                   [](engine::Runtime& rt) {
                       for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
                           auto problems = under_the_banner(rt, engine::canvas_rect(w, h));
                           EXPECT_TRUE(problems.empty())
                               << w << "x" << h << ": " << problems.size()
                               << " problems, the first "
                               << (problems.empty() ? "" : problems.front());
                       }
                   });
}

// A level's success or failure panel is the whole story once the level is over: the level's
// bars (and their Pause button: a finished level cannot be paused) make way for it, and it
// ends above the banner the level keeps showing.
TEST(ShippedLevels, AnOutcomePanelComesUpClearOfTheLevelsBars) {
    for (const char* panel : {"Finish", "Failed"}) {
        SCOPED_TRACE(panel);
        for_each_level(
            {{"gorev", "TruckLevelID"},
             {"ucak", "TruckLevelIDucak"},
             {"oyun", "TruckLevelIDsniper"}},
            [&](engine::Runtime& rt) {
                engine::SceneObject* shown = nullptr;
                for (auto* outcome : rt.find_components<Success>())
                    for (std::string at : {std::string(panel), "Canvas/" + std::string(panel)})
                        if (auto* p = outcome->object().find(at)) shown = p;
                ASSERT_TRUE(shown);
                shown->set_active(true);
                rt.run_frame(1.f / 60);
                for (auto* b : rt.find_components<engine::Button>())
                    EXPECT_NE(b->object().name, "PauseButton") << b->object().path();
                for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
                    auto problems = shown_overlaps(rt, engine::canvas_rect(w, h));
                    for (auto& line : unreadable_buttons(rt, engine::canvas_rect(w, h)))
                        problems.push_back(line);
                    for (auto& line : under_the_banner(rt, engine::canvas_rect(w, h)))
                        problems.push_back(line);
                    EXPECT_TRUE(problems.empty())
                        << w << "x" << h << ": " << problems.size() << " problems, the first "
                        << (problems.empty() ? "" : problems.front());
                }
            });
    }
}

// Every template, each in a scene of its own, as it is shown when made.
TEST(ShippedTemplates, EveryTemplateFitsBothWindowsWithoutOverlaps) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    engine::install_extensions(rt, engine::RunMode::Scenario);
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    ASSERT_FALSE(rt.assets().templates().empty());
    for (const auto& [name, tree] : rt.assets().templates()) {
        SCOPED_TRACE(name);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(R"({"objects": []})"), "t", errors));
        engine::SceneObject* made = rt.instantiate(engine::TemplateRef{name});
        ASSERT_TRUE(made);
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
            auto problems = engine::layout_problems(*made, engine::canvas_rect(w, h));
            EXPECT_TRUE(problems.empty()) << w << "x" << h << ": " << problems.front();
        }
    }
}

}  // namespace
