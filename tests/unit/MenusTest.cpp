// The menu pieces a scenario cannot look at: material properties the decorations drive, a
// spinning object's rotation, the night looks, a toggle telling its handlers, and the settings
// buttons marking the current choice.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "menus/CurrentChoice.hpp"
#include "menus/Parallax.hpp"
#include "sdk/Vehicles.hpp"

using engine::json;

namespace {

// Loads small JSON scenes into a Runtime, steps it in frames of 0.02 seconds and reads back what
// the components did to materials, rotations, render settings, texts and the store. All tests but
// the last share this fixture: its materials are added before a scene names them, and load() has
// to come before frames() and before any object is looked up. Handlers are found by name on a
// component's type and called with the component. The last test builds its own Runtime from the
// project's scenes and clicks real buttons.
class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.assets().add_material("Scroll");
        rt.assets().add_material("Night");
    }
    // Wraps the object list into a whole scene. A failed ASSERT prints the collected errors but
    // leaves only this helper, not the calling test.
    void load(const json& objects) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now({{"objects", objects}}, "test", errors)) << errors;
    }
    // At normal time scale 50 frames make one second of game time.
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.run_frame(0.02f);
    }
    engine::Runtime rt;
};

TEST_F(Menus, ParallaxScrollsHalfATexturePerSecondOfGameTimeWithoutWrapping) {
    load(json::array({{{"name", "Background"},
                       {"components", json::array({{{"type", "Image"}, {"material", "Scroll"}},
                                                   {{"type", "Parallax"}, {"start", 0.25}}})}}}));
    auto material = rt.assets().material("Scroll");
    // 50 frames are one second, so the offset goes from 0.25 to 0.75; the next 100 add 1.0 and end
    // at 1.75. The comparisons allow a small tolerance because many small float steps add up
    // rounding errors.
    frames(50);
    EXPECT_NEAR(material->offset_x, 0.25f + 0.5f, 1e-4f);
    frames(100);
    EXPECT_NEAR(material->offset_x, 0.25f + 1.5f, 1e-4f);  // past 1: not wrapped
    // Game time stands still while the game is paused.
    rt.set_time_scale(0);
    frames(50);
    EXPECT_NEAR(material->offset_x, 0.25f + 1.5f, 1e-4f);
    EXPECT_NEAR(rt.find("Background")->get<Parallax>()->offset.x, 1.75f, 1e-4f);
}

// The object starts tilted by 90 degrees about x so that its own z axis and the world's z point
// different ways; without the tilt both turns would give the same result.
TEST_F(Menus, RotatorTurnsAboutItsOwnAxesBySpeedDegreesPerSecond) {
    load(json::array({{{"name", "Wheel"},
                       {"rotation", {90, 0, 0}},
                       {"components", json::array({{{"type", "Rotator"}, {"dir", {0, 0, 1}}}})}}}));
    auto* wheel = rt.find("Wheel");
    engine::Quat before = wheel->local_rotation();
    frames(25);  // half a second at 100 degrees per second
    // 25 frames of 0.02 s at 100 degrees per second make 50 degrees. Multiplying on the right
    // turns about the object's own axes, on the left about the parent's.
    engine::Quat expected = before * engine::Quat::from_euler({0, 0, 50});
    engine::Quat got = wheel->local_rotation();
    // The same rotation (q and -q are one rotation).
    float d =
        std::abs(got.w * expected.w + got.x * expected.x + got.y * expected.y + got.z * expected.z);
    // The absolute dot product of two unit quaternions is 1 exactly when they are the same
    // rotation.
    EXPECT_NEAR(d, 1.f, 1e-4f);
    // Its own axis: about the world's z it would have been a different turn.
    engine::Quat world_turn = engine::Quat::from_euler({0, 0, 50}) * before;
    float w = std::abs(got.w * world_turn.w + got.x * world_turn.x + got.y * world_turn.y +
                       got.z * world_turn.z);
    // For this tilt and a 50 degree turn the product is cos(25°) squared, about 0.82, so the two
    // kinds of turn are clearly told apart.
    EXPECT_LT(w, 0.999f);
}

TEST_F(Menus, PlayButtonSearchRunsTheFireFastAndStoppingOrQuittingCalmsIt) {
    load(json::array({{{"name", "Fire"},
                       {"components", json::array({{{"type", "Image"}, {"material", "Scroll"}}})}},
                      {{"name", "Searching"}, {"active", false}},
                      {{"name", "Play"},
                       {"components", json::array({{{"type", "PlayButtonFlow"},
                                                    {"SearchingLabel", "Searching"},
                                                    {"FireParticles", "Fire"}}})}}}));
    frames(1);
    // The fire's speed is read from the material its Image uses, which is where the flow's effect
    // on the Fire object shows up.
    auto material = rt.assets().material("Scroll");
    const auto* type = engine::Registry::instance().find("PlayButtonFlow");
    // Play has a single component, so the first one is the flow.
    auto* flow = rt.find("Play")->components().front().get();
    type->handler("Play")->call(*flow, {});
    EXPECT_TRUE(rt.find("Searching")->active_self());
    EXPECT_EQ(material->vectors["_Speed"], (std::array<float, 4>{6, 6, 0, 0}));
    type->handler("StopSearch")->call(*flow, {});
    EXPECT_FALSE(rt.find("Searching")->active_self());
    EXPECT_EQ(material->vectors["_Speed"], (std::array<float, 4>{3, 3, 0, 0}));
    // Searching again brings the speed back to 6; otherwise the 3 left by StopSearch would satisfy
    // the check after shutdown.
    type->handler("Play")->call(*flow, {});
    rt.shutdown();
    EXPECT_EQ(material->vectors["_Speed"], (std::array<float, 4>{3, 3, 0, 0}));
}

TEST_F(Menus, NightLooksPutTheNightSkyAndBlackFogOnTheScene) {
    load(json::array({{{"name", "Night"},
                       {"components", json::array({{{"type", "gece"}, {"geces", "Night"}}})}}}));
    frames(1);
    EXPECT_EQ(rt.render().skybox, rt.assets().material("Night"));
    EXPECT_EQ(rt.render().fog_color, (engine::Color{0, 0, 0, 1}));
    // The night is the scene's: the next scene loaded without it is by day again.
    load(json::array({{{"name", "Day"}}}));
    // Loading a scene without the night component must restore the defaults, so the fog is
    // compared with a freshly built RenderSettings and not with a fixed colour.
    frames(1);
    EXPECT_EQ(rt.render().skybox, nullptr);
    EXPECT_EQ(rt.render().fog_color, engine::RenderSettings{}.fog_color);
}

TEST_F(Menus, AToggleTellsItsHandlersOnlyWhenItsStateChanges) {
    load(json::array(
        {{{"name", "Word"},
          {"components",
           json::array({{{"type", "Text"}, {"text", "?"}}, {{"type", "MilitaryToggleText"}}})}},
         {{"name", "Switch"},
          {"components",
           json::array({{{"type", "Toggle"},
                         {"isOn", true},
                         {"onValueChanged", json::array({{{"target", "Word"},
                                                          {"component", "MilitaryToggleText"},
                                                          {"handler", "SetValue"}}})}}})}}}));
    auto* toggle = rt.find("Switch")->get<engine::Toggle>();
    auto* word = rt.find("Word")->get<engine::Text>();
    // The toggle was loaded as on, so this changes nothing and must not call the handler. The text
    // "?" is neither of the handler's words, so a stray call would show.
    toggle->set_value(true);
    EXPECT_EQ(word->text, "?");
    toggle->set_value(false);
    EXPECT_EQ(word->text, "Off");
    toggle->set_value(true);
    EXPECT_EQ(word->text, "On");
}

}  // namespace

namespace {

// Each profile change reaches the disk at once, not only when the game ends.
TEST_F(Menus, EveryProfileChangeIsFlushedAtOnce) {
    // Both selection components get a list of 52 empty entries, so the choices 4 and 40 made below
    // stay inside it.
    json highlights = json::array();
    for (int i = 0; i < 52; ++i) highlights.push_back(nullptr);
    load(json::array(
        {{{"name", "Name"},
          {"components", json::array({{{"type", "InputField"}, {"text", "Ece"}}})}},
         {{"name", "Profile"},
          {"components", json::array({{{"type", "kontrol"}},
                                      {{"type", "createprofile"}, {"name", "Name"}},
                                      {{"type", "avatarselect"}, {"avatar", highlights}},
                                      {{"type", "flagselect"}, {"avatar", highlights}}})}}}));
    auto& profile = *rt.find("Profile");
    struct Case {
        const char* component;
        const char* handler;
        engine::HandlerArg arg;
        const char* key;
    };
    // Each row gives the component, the handler to press, its argument and the store key that must
    // exist afterwards.
    const Case cases[] = {{"createprofile", "save", {}, "name"},
                          {"avatarselect", "avatarsec", 4, "avatar"},
                          {"flagselect", "avatarsec", 40, "bayrak"},
                          {"kontrol", "kayityap", {}, "giris"}};
    for (const auto& c : cases) {
        // Taken anew for each case: every handler has to flush exactly once, neither leaving it to
        // a later change nor writing twice.
        int before = rt.store().flush_count();
        for (const auto& comp : profile.components())
            if (comp->type().name == c.component)
                comp->type().handler(c.handler)->call(*comp, c.arg);
        EXPECT_EQ(rt.store().flush_count(), before + 1) << c.component << "." << c.handler;
        EXPECT_TRUE(rt.store().has(c.key)) << c.key;
    }
}

// The settings panel as shipped marks the open tab and the current graphics quality and
// driving controls on their buttons, and only those: the engine's starting level (above High)
// shows on High, then each press moves the mark; a choice made elsewhere shows too.
TEST(SettingsChoices, TheOpenTabAndTheCurrentQualityAndControlsAreMarked) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    // The macro has to be a string literal, since it is joined with "/scenes" at compile time. The
    // folder is set before load_project().
    rt.set_scenes_folder(CURBSIDE_SOURCE_DATA "/scenes");
    ASSERT_TRUE(rt.load_project());
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(
        {{"objects", json::array({{{"name", "Settings"}, {"template", "SettingsPanel"}}})}}, "t",
        errors))
        << errors;
    rt.run_frame(0.02f);
    // A button counts only while it and all its parents are active, so a tab must be opened before
    // the buttons in its section are pressed. The frame afterwards lets the marks catch up with
    // the click.
    auto press = [&](const std::string& path) {
        auto* b = rt.find("Settings/" + path)->get<engine::Button>();
        ASSERT_TRUE(b && b->object().active_in_hierarchy()) << path;
        b->click();
        rt.run_frame(0.02f);
    };
    // The buttons of a row (below the object carrying its CurrentChoice) that wear the mark.
    auto marked = [&](const std::string& row, const std::vector<std::string>& names) {
        // Collects every name whose picture has the row's mark colour. Two marked buttons would
        // give "Low High" and none an empty string, so comparing with a single name also proves
        // that no other button is marked.
        const auto* choice = rt.find("Settings/" + row)->get<CurrentChoice>();
        std::string found;
        for (const auto& name : names) {
            const auto* picture = rt.find("Settings/" + row + "/" + name)->get<engine::Image>();
            if (picture && picture->color == choice->marked)
                found += (found.empty() ? "" : " ") + name;
        }
        return found;
    };
    const std::vector<std::string> quality = {"Low", "Medium", "High"};
    const std::vector<std::string> controls = {"Buttons", "Tilt", "Wheel", "Joystick"};
    const std::vector<std::string> tabs = {"Graphics", "Sound", "Controls", "Data"};
    EXPECT_EQ(marked("Tabs", tabs), "Graphics");  // a section opens on its first panel
    press("Tabs/Graphics");
    EXPECT_EQ(marked("Sections/Graphics", quality), "High");
    // Low comes twice so that the mark also has to return from High to a button that wore it
    // before.
    for (const auto& name : {"Low", "Medium", "High", "Low"}) {
        press("Sections/Graphics/" + std::string(name));
        EXPECT_EQ(marked("Sections/Graphics", quality), name);
    }
    press("Tabs/Controls");
    EXPECT_EQ(marked("Tabs", tabs), "Controls");
    for (const auto& name : {"Wheel", "Joystick", "Tilt", "Buttons"}) {
        press("Sections/Controls/" + std::string(name));
        EXPECT_EQ(marked("Sections/Controls", controls), name);
    }
    // Changes the controls without a button press, while Buttons is still marked from the loop
    // above. One frame later the mark must have moved to Joystick, at index 3 of the list.
    sdk::Vehicles::of(rt).set_mobile_controller(3);
    rt.run_frame(0.02f);
    EXPECT_EQ(marked("Sections/Controls", controls), "Joystick");
    press("Tabs/Data");
    EXPECT_EQ(marked("Tabs", tabs), "Data");
}

}  // namespace
