// The scenario runner itself: the line syntax, errors and their line numbers, every command
// and expectation, and the PATH forms, on a small scene with a probe component.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Input.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "engine/Widgets.hpp"

namespace fs = std::filesystem;

namespace {

// Records what the runner does to it: handler calls, frames, keys and contacts.
class ScenarioProbe : public engine::Component {
  public:
    // Raised by Add and overwritten by "set"; tests read it to tell which clicks and presses got
    // through, since the scene's handlers add different amounts (2 for Play, 100 for Locked).
    int count = 0;
    float speed = 0;
    std::string label;
    bool flag = false;
    engine::Vec3 spot;
    engine::ObjectRef panel;
    engine::ObjectRef target;  // left unset by the fixture
    std::vector<engine::ObjectRef> items;
    engine::Ref<engine::Text> caption;
    std::vector<std::string> names;
    int frames = 0;
    std::string keys;  // per frame: D went down, U went up, . neither

    // Adds rather than assigns, so repeated calls leave a trace: two clicks on Play, which passes
    // 2, give 4.
    void Add(int n) { count += n; }
    void SetSpeed(float f) { speed = f; }
    void Rename(std::string s) { label = std::move(s); }
    void Flag(bool b) { flag = b; }
    void Show(engine::ObjectRef o) { panel = o; }
    // Writes to the runtime's log, the same one that "expect log" and "expect nolog" search, so a
    // scenario can produce a known line and then look for it.
    void Say(std::string s) { log().info(s); }
    // Stops scaled time while frames go on running, which lets tests tell scaled time from
    // unscaled time.
    void Pause() { runtime().set_time_scale(0); }

    // Builds one frame's mark and appends it to keys, so the string reads as a timeline. Space
    // going down in frame 1 and up in frame 2, followed by an idle frame 3, gives "DU.".
    void on_frame() override {
        ++frames;
        std::string k;
        if (input().pressed("Space")) k += "D";
        if (input().released("Space")) k += "U";
        keys += k.empty() ? "." : k;
    }
    // Logs the name of the other object, not of the probe's own. In the fixture Zone carries a
    // probe and Car does not, so "contact enter Car Zone" shows up as "enter Car". The stay, exit
    // and collision handlers follow the same pattern.
    void on_trigger_enter(const engine::Contact& c) override {
        log().info("enter " + c.other_object->name);
    }
    void on_trigger_stay(const engine::Contact& c) override {
        log().info("stay " + c.other_object->name);
    }
    void on_trigger_exit(const engine::Contact& c) override {
        log().info("exit " + c.other_object->name);
    }
    void on_collision(const engine::Contact& c) override {
        log().info("collision " + c.other_object->name);
    }

    // The names given here are the ones scenario lines use after "ScenarioProbe.", and the keys
    // the fixture's JSON sets. A member left out could not be reached by name. The order of the
    // handlers matters too: the malformed-line test expects an unknown handler's message to list
    // them starting with "Add, SetSpeed".
    static void describe(engine::Schema<ScenarioProbe>& s) {
        s.field("count", &ScenarioProbe::count)
            .field("speed", &ScenarioProbe::speed)
            .field("label", &ScenarioProbe::label)
            .field("flag", &ScenarioProbe::flag)
            .field("spot", &ScenarioProbe::spot)
            .field("panel", &ScenarioProbe::panel)
            .field("target", &ScenarioProbe::target)
            .field("items", &ScenarioProbe::items)
            .field("caption", &ScenarioProbe::caption)
            .field("names", &ScenarioProbe::names)
            .field("frames", &ScenarioProbe::frames)
            .field("keys", &ScenarioProbe::keys)
            .handler("Add", &ScenarioProbe::Add)
            .handler("SetSpeed", &ScenarioProbe::SetSpeed)
            .handler("Rename", &ScenarioProbe::Rename)
            .handler("Flag", &ScenarioProbe::Flag)
            .handler("Show", &ScenarioProbe::Show)
            .handler("Say", &ScenarioProbe::Say)
            .handler("Pause", &ScenarioProbe::Pause);
    }
};

}  // namespace

// Placed at global scope, so the unnamed namespace is closed before it and reopened after.
// ScenarioProbe still resolves here because names from an unnamed namespace are visible in the
// enclosing scope of the same source file.
CURBSIDE_COMPONENT(ScenarioProbe)

namespace {

// Many expected results below depend on the order and state of these objects. Play comes before
// the other buttons, so "@Button" finds it; Logic comes before Zone, so "@ScenarioProbe" means
// Logic. Panel is inactive, which makes Ok and Choice inactive through their parent. Locked would
// add 100, so a click that wrongly got through would stand out in count. Zone is the trigger and
// Car the plain collider for the contact commands. Logic has no "target", which gives the path
// tests an empty reference.
const char* kFixture = R"({"objects": [
  {"name": "Canvas", "children": [
    {"name": "Title", "components": [{"type": "Text", "text": "Hello"}]},
    {"name": "Play", "components": [{"type": "Button",
      "onClick": [{"target": "Logic", "component": "ScenarioProbe", "handler": "Add", "arg": 2}]}]},
    {"name": "Locked", "components": [{"type": "Button", "interactable": false,
      "onClick": [{"target": "Logic", "component": "ScenarioProbe", "handler": "Add", "arg": 100}]}]},
    {"name": "Volume", "components": [{"type": "Slider", "value": 0.5}]},
    {"name": "Label3D", "components": [{"type": "TextMesh", "text": "3D"}]},
    {"name": "Name", "components": [{"type": "InputField", "text": "Ali"}]},
    {"name": "Panel", "active": false, "children": [
      {"name": "Ok", "components": [{"type": "Button"}]},
      {"name": "Choice", "components": [{"type": "Dropdown", "options": ["a", "b"]}]}
    ]}
  ]},
  {"name": "Logic", "tag": "Manager", "components": [{"type": "ScenarioProbe",
    "panel": "Canvas/Panel", "items": ["Canvas/Title", "Canvas/Play"], "caption": "Canvas/Title"}]},
  {"name": "Car", "tag": "Player", "position": [1, 0, 2], "components": [{"type": "BoxCollider"}]},
  {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "ScenarioProbe"}]}
]})";

// GoogleTest builds a new object of this class for every test, so the runtime, the runner's
// counts, the printed text and the folder start fresh each time. Within one test they carry on
// from run to run, and table-driven tests have to reset what they share or compare against earlier
// counts.
class ScenarioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        // A folder of this run's own: two runs of one test at once must not share files.
        std::string pattern =
            (fs::temp_directory_path() / "curbside-scenario-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder, so it needs the string's
        // writable buffer, and dir may be set from pattern only afterwards. A fatal failure in
        // SetUp keeps the test body from running without a folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Replaces the current scene with a fresh copy of the fixture, so object and component
    // pointers taken before a call must not be used after it. The name "fixture" is what "expect
    // scene fixture" compares with. A fatal assertion here returns from this helper, not from the
    // test that called it.
    void load_fixture() {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(engine::json::parse(kFixture), "fixture", errors))
            << errors;
    }

    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before the path goes back to a caller that opens it.
        // Subfolders in name must exist beforehand.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    // Runs text as a scenario file; out holds what the runner printed.
    bool run(const std::string& text) { return runner.run_file(write("t.scn", text)); }

    // Looks the probe up again on each call instead of keeping a pointer, so it stays right after
    // load_fixture has replaced the scene. It needs a loaded scene with a Logic object, as the
    // result of find is used unchecked.
    ScenarioProbe* logic() { return rt.find("Logic")->get<ScenarioProbe>(); }

    // Declared before runner, along with out: members are constructed in declaration order, and
    // runner is built from both. They are destroyed in reverse, so runner goes before the things
    // it was given.
    engine::Runtime rt;
    std::ostringstream out;
    engine::ScenarioRunner runner{rt, out};
    fs::path dir;
};

}  // namespace

// --- the line syntax -------------------------------------------------------------------------

TEST(ScenarioLine, SplitsWordsStringsAndComments) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // These rows fix the splitting rules. A # opens a comment at the start of a line whatever
    // follows it; later in a line it does so before a space or at the end, so "#Player" there
    // remains a word. Inside quotes, a backslash escapes a quote or another backslash and
    // otherwise stays, as in "C:\path". A value opening with [ or { runs to its matching bracket
    // as one token, spaces included, and a ] inside a quoted string within it does not close it.
    const Case cases[] = {
        {"frame 3 0.5", {"frame", "3", "0.5"}},
        {"  \tframe\t2  ", {"frame", "2"}},
        {"expect text A \"hello  world\"", {"expect", "text", "A", "hello  world"}},
        {R"(echo "say \"hi\" \\ now")", {"echo", R"(say "hi" \ now)"}},
        {R"(echo "C:\path")", {"echo", R"(C:\path)"}},
        {"echo \"\"", {"echo", ""}},
        {"# a whole comment line", {}},
        {"   #Player at the start of a line is a comment too", {}},
        {"frame 2 # two frames", {"frame", "2"}},
        {"frame 2 #", {"frame", "2"}},
        {"expect active #Player true", {"expect", "active", "#Player", "true"}},
        {"echo \"# not a comment\"", {"echo", "# not a comment"}},
        {R"(set A P.names ["a b","c"])", {"set", "A", "P.names", R"(["a b","c"])"}},
        {R"(set A P.names ["a ]b", "c"] # list)", {"set", "A", "P.names", R"(["a ]b", "c"])"}},
        {"set A P.spot [0, [1], 5] x", {"set", "A", "P.spot", "[0, [1], 5]", "x"}},
        {R"(set A P.b {"target": "X", "arg": [1, 2]})",
         {"set", "A", "P.b", R"({"target": "X", "arg": [1, 2]})"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tokens;
        std::string why;
        EXPECT_TRUE(engine::split_scenario_line(c.line, tokens, why)) << c.line << ": " << why;
        EXPECT_EQ(tokens, c.tokens) << c.line;
    }
}

// The extra output runs parallel to the tokens. Both 42s come out as the same text, so this flag
// is what tells the quoted one, at index 3, from the bare one at index 4.
TEST(ScenarioLine, TellsQuotedWordsApart) {
    std::vector<std::string> tokens;
    std::vector<bool> quoted;
    std::string why;
    ASSERT_TRUE(engine::split_scenario_line(R"(set A T.text "42" 42)", tokens, quoted, why));
    EXPECT_EQ(quoted, (std::vector<bool>{false, false, false, true, false}));
}

TEST(ScenarioLine, RejectsBrokenStrings) {
    struct Case {
        const char* line;
        const char* why;
    };
    // Columns count from 1 and point at the character that opened the unfinished part: in echo
    // "open the quote is character 6. In the second row the last quote is escaped, so it does not
    // close the string. In the last row two brackets are open when the line ends badly, and the
    // message names the outer { at column 11, not the inner [.
    const Case cases[] = {
        {"echo \"open", "unterminated string starting at column 6"},
        {R"(echo "ends with \")", "unterminated string starting at column 6"},
        {R"(set A P.names ["a)", "unterminated string starting at column 16"},
        {"echo \"a\"b", "text right after the string"},
        {"set A P.spot [0, 0, 5", "unclosed [ starting at column 14"},
        {"set A P.b {\"a\": [1}", "unclosed { starting at column 11"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tokens;
        std::string why;
        // tokens is not examined here: after a failure the tests rely on the reason alone.
        EXPECT_FALSE(engine::split_scenario_line(c.line, tokens, why)) << c.line;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
    }
}

// --- malformed lines ---------------------------------------------------------------------------

// Each bad line is reported with its line number as an error, counts as one failure, and ends
// the file: the expectation after it never runs.
TEST_F(ScenarioTest, MalformedLineStopsTheFileWithItsLineNumber) {
    // One load serves all the rows, since each row is expected to be rejected. The closing "expect
    // scene fixture" in every run would pass on this scene, which is what makes it a usable sign
    // that the file went on.
    load_fixture();
    // Too deep to be read as JSON, so a string, quoted in the error only in part.
    const std::string deep_value =
        "set Logic ScenarioProbe.spot " + std::string(50000, '[') + "1" + std::string(50000, ']');
    // The members are bare pointers. The last row points into deep_value, so that string has to
    // outlive the table and stay unmodified.
    struct Case {
        const char* line;
        const char* message;
    };
    // Each message is a fragment of the full error, so wording around it may change freely. Two
    // rows need explaining. The byte \xff is not valid UTF-8, and the error shows it as
    // \xef\xbf\xbd, the encoding of the replacement character U+FFFD. The limit on "wait" comes
    // from the frame count: 2147483647, the largest 32-bit int, times 0.02 seconds a frame is
    // about 42949672 seconds.
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"frame 1 2 3", "wrong number of arguments; usage: frame [N] [DT]"},
        {"frame x", "the frame count must be an integer, found \"x\""},
        {"frame 2 fast", "the frame duration must be a number"},
        {"frame -1", "must not be negative"},
        {"wait soon", "the time must be a number"},
        {"store set int K 1.5", "must be an integer, found \"1.5\""},
        {"store set double K 1", "expected int, float or string"},
        {"store put K 1", "unknown store command \"put\""},
        {"store", "\"store\" needs a second word"},
        {"expect", "\"expect\" needs a second word"},
        {"expect colour A red", "unknown expect command \"colour\""},
        {"expect store int K ~ 3", "expected one of == != < <= > >="},
        {"expect store int K == three", "must be an integer"},
        {"expect active Canvas maybe", "expected true or false, found \"maybe\""},
        {"expect log \"x\" times 2", "usage: expect log"},
        {"expect field Logic ScenarioProbe.nope 1", "ScenarioProbe has no field \"nope\""},
        {"expect field Logic Nope.count 1", "no component type \"Nope\""},
        {"key escape tap", "no key \"escape\""},
        {"key Space press", "expected down, up or tap"},
        {"mouse press Left", "no mouse button \"Left\" (buttons: left, right, middle)"},
        {"mouse move 10", "usage: mouse move X Y"},
        {"mouse move 10 high", "Y must be a number"},
        {"mouse wheel up", "the notches must be a number"},
        {"mouse screen 0 720", "the screen must be at least 1 x 1"},
        {"mouse", "\"mouse\" needs a second word"},
        {"echo \"open", "unterminated string"},
        {"press Logic ScenarioProbe.Nope",
         "ScenarioProbe has no handler \"Nope\" (handlers: Add, SetSpeed"},
        {"press Logic ScenarioProbe.Add", "Add takes one int argument"},
        {"press Logic ScenarioProbe.Pause 3", "Pause takes no argument"},
        {"press Logic ScenarioProbe.Add two", "the argument must be an integer"},
        {"press Logic ScenarioProbe.Flag yes", "expected true or false"},
        {"press Logic ScenarioProbe.Show Nowhere", "no object at \"Nowhere\""},
        {"press Canvas ScenarioProbe.Add 1", "\"Canvas\" has no ScenarioProbe"},
        {"press Logic Add", "expected COMPONENT.NAME"},
        {"click Canvas/Title", "\"Canvas/Title\" has no Button"},
        {"click Canvas/Nope", "no object at \"Canvas/Nope\""},
        {"set Logic ScenarioProbe.count \"abc\"", "ScenarioProbe.count: expected an integer"},
        {"set Logic ScenarioProbe.caption Canvas/Play", "has no Text"},
        {"set Logic ScenarioProbe.panel Canvas/Nope", "no object at \"Canvas/Nope\""},
        {"set Logic ScenarioProbe.spot [1, 2", "unclosed [ starting at column 30"},
        {"set Logic ScenarioProbe.spot [1,2,3,4]", "ScenarioProbe.spot: expected a vector"},
        {"move Car 1 two 3", "Y must be a number"},
        {"contact touch Car Zone", "expected enter, stay or exit"},
        {"contact enter Car Canvas/Title", "\"Canvas/Title\" has no collider"},
        {"collide Car", "usage: collide PATH_A PATH_B"},
        {"slide Canvas/Title 1", "has no Slider"},
        {"choose Canvas/Panel/Choice 2", "has 2 options, no option 2"},
        {"scene nowhere", "scene \"nowhere\" did not load"},
        {"scene missing.json", "scene \"missing.json\" did not load"},
        {"scene folder.json", "folder.json: is a folder, expected a JSON file"},
        {"set Logic ScenarioProbe.count \"\xff\"",
         "ScenarioProbe.count: expected an integer, found \"\xef\xbf\xbd\""},
        {"set Car BoxCollider.center [1e7, 0, 1e7]",
         "BoxCollider.center: expected numbers from -10000 to 10000 (the world's range)"},
        {"wait 1e8", "the time must be at most 42949672 seconds (2147483647 frames)"},
        {deep_value.c_str(), "ScenarioProbe.spot: expected a vector [x, y, z], found \"[[[["},
    };
    // Makes a folder whose name ends in .json, so the "scene folder.json" row finds something that
    // exists but cannot be read as a file.
    fs::create_directories(dir / "folder.json");
    for (const auto& c : cases) {
        // Empties the captured output, or a message from an earlier row could satisfy this row's
        // search.
        out.str("");
        // The runner adds up its counts over all the files it runs, so each row is judged by the
        // change from these two values and not by the totals.
        int failed_before = runner.failed();
        int passed_before = runner.passed();
        // The bad line comes second, after a comment line, so the reported number 2 also shows
        // that comments count as lines. The third line would raise passed if it ran.
        EXPECT_FALSE(run(std::string("# line one\n") + c.line + "\nexpect scene fixture\n"))
            << c.line;
        EXPECT_NE(out.str().find("t.scn:2: error: "), std::string::npos)
            << c.line << ": " << out.str();
        EXPECT_NE(out.str().find(c.message), std::string::npos) << c.line << ": " << out.str();
        EXPECT_EQ(runner.failed(), failed_before + 1) << c.line;
        EXPECT_EQ(runner.passed(), passed_before) << c.line << " (the line after the error ran)";
    }
}

TEST_F(ScenarioTest, MissingFileOrAFolderIsAnError) {
    // No line has been read yet, so the message has the file name but no line number. The attempt
    // still counts as a failure, so a mistyped file name cannot pass as an empty scenario.
    EXPECT_FALSE(runner.run_file((dir / "none.scn").string()));
    EXPECT_NE(out.str().find("none.scn: error: cannot open"), std::string::npos) << out.str();
    EXPECT_EQ(runner.failed(), 1);
    // A folder can carry the .scn ending as well; it gets a message of its own instead of the one
    // for a file that cannot be opened.
    fs::create_directories(dir / "levels.scn");
    EXPECT_FALSE(runner.run_file((dir / "levels.scn").string()));
    EXPECT_NE(out.str().find("levels.scn: error: is a folder, expected a scenario file"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(runner.failed(), 2);
}

// --- expectations ------------------------------------------------------------------------------

// Each expectation passes, and fails with FILE:LINE: expected ..., found ...; a failure does
// not end the file.
TEST_F(ScenarioTest, ExpectationsPassAndFailWithClearMessages) {
    load_fixture();
    struct Case {
        const char* setup;
        const char* expect;
        const char* failure;  // nullptr: it passes
    };
    // Number comparisons allow a small difference: 0.10000001 equals a stored 0.1, 0.50001 matches
    // a field of 0.5 and 2.0005 a position of 2, while 0.2, 0.6 and 3 do not match. The !=
    // operator uses the same tolerance, so it fails for 0.10000001. Reading a key as the wrong
    // type gives 0, as a missing key does, and the message says which of the two it was.
    const Case cases[] = {
        {"store set int Coins 500", "expect store int Coins == 500", nullptr},
        {"store set int Coins 500", "expect store int Coins >= 500", nullptr},
        {"store set int Coins 500", "expect store int Coins > 500",
         "expected store int \"Coins\" > 500, found 500"},
        {"store set int Coins 500", "expect store int Coins != 500", "found 500"},
        {"", "expect store int Missing == 1", "found 0 (not set)"},
        {"store set float F 0.5", "expect store int F == 0", nullptr},
        {"store set float F 0.5", "expect store int F == 1", "found 0 (it holds a float)"},
        {"store set float F 0.1", "expect store float F == 0.10000001", nullptr},
        {"store set float F 0.1", "expect store float F != 0.10000001", "found 0.1"},
        {"store set float F 0.1", "expect store float F == 0.2",
         "expected store float \"F\" == 0.2, found 0.1"},
        {"store set float F 0.1", "expect store float F < 0.2", nullptr},
        {"store set string Name b", "expect store string Name < c", nullptr},
        {"store set string Name b", "expect store string Name == \"a b\"",
         "expected store string \"Name\" == \"a b\", found \"b\""},
        {"store set string Name b", "expect absent Name",
         "expected store key \"Name\" absent, found string \"b\""},
        {"store set int Name 5", "expect absent Name", "found int 5"},
        {"store set int Name 5\nstore delete Name", "expect absent Name", nullptr},
        {"store set int Name 5\nstore clear", "expect absent Name", nullptr},
        {"", "expect active Canvas/Title true", nullptr},
        {"", "expect active Canvas/Panel false", nullptr},
        {"", "expect active Canvas/Panel true",
         "expected \"Canvas/Panel\" active, found it inactive"},
        {"", "expect active Canvas/Panel/Ok true", "found it inactive under an inactive parent"},
        {"", "expect active Canvas/Title false",
         "expected \"Canvas/Title\" inactive, found it active"},
        {"", "expect active Canvas/Nope true", "found no object at \"Canvas/Nope\""},
        {"", "expect interactable Canvas/Play true", nullptr},
        {"", "expect interactable Canvas/Locked false", nullptr},
        {"", "expect interactable Canvas/Locked true",
         "expected \"Canvas/Locked\" interactable, found it not interactable"},
        {"", "expect interactable Canvas/Volume true", nullptr},
        {"", "expect interactable Canvas/Name true", nullptr},
        {"", "expect interactable Canvas/Title true",
         "found no Button, Slider, InputField or Toggle there"},
        {"", "expect text Canvas/Title \"Hello\"", nullptr},
        {"", "expect text Canvas/Title Bye",
         "expected text \"Bye\" on \"Canvas/Title\", found \"Hello\""},
        {"", "expect text Canvas/Label3D 3D", nullptr},
        {"", "expect text Canvas/Name Ali", nullptr},
        {"", "expect text Canvas/Play x", "found no Text, TextMesh or InputField there"},
        {"", "expect field Canvas/Volume Slider.value 0.5", nullptr},
        {"", "expect field Canvas/Volume Slider.value 0.50001", nullptr},
        {"", "expect field Canvas/Volume Slider.value 0.6",
         "expected Slider.value of \"Canvas/Volume\" = 0.6, found 0.5"},
        {"", "expect field Car BoxCollider.size [1,1,1]", nullptr},
        {"", "expect field Car BoxCollider.size \"[1, 1.00001, 1]\"", nullptr},
        {"", "expect field Car BoxCollider.size [1,2,1]", "found [1, 1, 1]"},
        {"", "expect field Logic ScenarioProbe.label \"\"", nullptr},
        {"", "expect field Logic ScenarioProbe.panel Canvas/Panel", nullptr},
        {"", "expect field Logic ScenarioProbe.items \"[Canvas/Title, Canvas/Play]\"", nullptr},
        {"", "expect field Canvas/Title Text.text Hello", nullptr},
        {"", "expect field Canvas/Title Text.text hello", "found Hello"},
        {"", "expect field Car ScenarioProbe.count 0", "found no ScenarioProbe there"},
        {"press Logic ScenarioProbe.Say \"probe said hi\"", "expect log \"said hi\"", nullptr},
        {"press Logic ScenarioProbe.Say \"probe said hi\"", "expect log \"said hi\" count 1",
         nullptr},
        {"press Logic ScenarioProbe.Say \"probe said hi\"", "expect log \"said hi\" count 2",
         "expected 2 log lines containing \"said hi\", found 1"},
        {"", "expect log \"said hi\"", "expected a log line containing \"said hi\", found none"},
        {"", "expect log \"said hi\" count 0", nullptr},
        {"press Logic ScenarioProbe.Say \"probe said hi\"", "expect nolog \"said hi\"",
         "expected no log line containing \"said hi\", found 1"},
        {"press Logic ScenarioProbe.Say \"probe said hi\"\nlog clear", "expect nolog \"said hi\"",
         nullptr},
        {"", "expect scene fixture", nullptr},
        {"", "expect scene giris", "expected scene \"giris\", found \"fixture\""},
        {"", "expect timescale 1", nullptr},
        {"press Logic ScenarioProbe.Pause", "expect timescale 0", nullptr},
        {"press Logic ScenarioProbe.Pause", "expect timescale 1", "expected time scale 1, found 0"},
        {"", "expect position Car 1 0 2", nullptr},
        {"", "expect position Car 1 0 2.0005", nullptr},
        {"", "expect position Car 1 0 3", "expected \"Car\" at [1, 0, 3], found [1, 0, 2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        // Setup lines of earlier rows change the scene, the store, the log and the time scale, so
        // all four are put back before each row. Without this, a line logged by one Say row would
        // spoil the count in the next, and a Pause row would leave the scale at 0.
        load_fixture();
        rt.store().delete_all();
        rt.log().clear();
        rt.set_time_scale(1);
        out.str("");
        int passed_before = runner.passed(), failed_before = runner.failed();
        std::string text = std::string(c.setup) + "\n" + c.expect + "\nexpect scene fixture\n";
        int line = 2 + static_cast<int>(std::count(c.setup, c.setup + std::strlen(c.setup), '\n'));
        bool ok = run(text);
        if (!c.failure) {
            EXPECT_TRUE(ok) << out.str();
            // Two passes: the row's own expectation and the closing scene expectation.
            EXPECT_EQ(runner.passed(), passed_before + 2);
            EXPECT_EQ(runner.failed(), failed_before);
            // Passing expectations print nothing, so any output at all is a difference.
            EXPECT_EQ(out.str(), "");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(runner.failed(), failed_before + 1);
        EXPECT_EQ(runner.passed(), passed_before + 1)
            << "the file goes on after a failed expectation";
        // Here "expected" follows the line number directly. A malformed line has "error: " in that
        // place, so this also checks that the failure was not taken for a syntax error.
        std::string where = "t.scn:" + std::to_string(line) + ": expected ";
        EXPECT_NE(out.str().find(where), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(c.failure), std::string::npos) << out.str();
    }
}

// --- paths -------------------------------------------------------------------------------------

TEST_F(ScenarioTest, ResolvesEveryPathForm) {
    load_fixture();
    struct Case {
        const char* path;
        const char* object;  // the path of the object found, or nullptr
        const char* why;     // the reason when nothing is found
    };
    // A path starting with @ finds an object by component type, and a field name after it follows
    // that reference; /NAME then goes down from there. A list field without an index means its
    // first entry, and indexes start at 0, so items[2] is out of range for two entries. A path
    // starting with # finds an object by tag. Where several objects match, active ones win:
    // "@Button" gives Play, not Ok inside the inactive Panel.
    const Case cases[] = {
        {"Canvas/Title", "Canvas/Title", nullptr},
        {"Canvas/Panel/Ok", "Canvas/Panel/Ok", nullptr},
        {"@ScenarioProbe", "Logic", nullptr},
        {"@Slider", "Canvas/Volume", nullptr},
        {"@Button", "Canvas/Play", nullptr},            // the first active one
        {"@Dropdown", "Canvas/Panel/Choice", nullptr},  // none active: the first inactive one
        {"@ScenarioProbe.panel", "Canvas/Panel", nullptr},
        {"@ScenarioProbe.panel/Ok", "Canvas/Panel/Ok", nullptr},
        {"@ScenarioProbe.items", "Canvas/Title", nullptr},
        {"@ScenarioProbe.items[0]", "Canvas/Title", nullptr},
        {"@ScenarioProbe.items[1]", "Canvas/Play", nullptr},
        {"@ScenarioProbe.caption", "Canvas/Title", nullptr},
        {"#Player", "Car", nullptr},
        {"#Manager", "Logic", nullptr},
        {"", nullptr, "an empty path"},
        {"Canvas/Nope", nullptr, "no object at \"Canvas/Nope\""},
        {"@Nope", nullptr, "no component type \"Nope\""},
        {"@Toggle", nullptr, "no object carries a Toggle"},
        {"@ScenarioProbe.nope", nullptr, "ScenarioProbe has no field \"nope\""},
        {"@ScenarioProbe.target", nullptr, "ScenarioProbe.target of \"Logic\" refers to nothing"},
        {"@ScenarioProbe.items[2]", nullptr,
         "ScenarioProbe.items of \"Logic\" has 2 entries, no entry 2"},
        {"@ScenarioProbe.items[x]", nullptr, "a bad entry number in \"@ScenarioProbe.items[x]\""},
        {"@ScenarioProbe.items[1", nullptr, "a bad entry number in \"@ScenarioProbe.items[1\""},
        {"@ScenarioProbe.panel/Nope", nullptr, "no object \"Nope\" below \"Canvas/Panel\""},
        {"#Nobody", nullptr, "no active object tagged \"Nobody\""},
    };
    for (const auto& c : cases) {
        std::string why;
        // Calls resolve directly, without a scenario file around it, so the reason carries no file
        // name or line number and can be compared whole.
        engine::SceneObject* o = runner.resolve(c.path, why);
        if (c.object) {
            // Has to be a fatal check, because the next line uses the pointer.
            ASSERT_NE(o, nullptr) << c.path << ": " << why;
            EXPECT_EQ(o->path(), c.object) << c.path;
        } else {
            EXPECT_EQ(o, nullptr) << c.path;
            EXPECT_EQ(why, c.why) << c.path;
        }
    }
}

TEST_F(ScenarioTest, TagPathsSkipInactiveObjects) {
    load_fixture();
    // A tag differs from a component type here: "@Dropdown" falls back to an inactive object,
    // while "#Player" finds nothing once Car is inactive.
    rt.find("Car")->set_active(false);
    std::string why;
    EXPECT_EQ(runner.resolve("#Player", why), nullptr);
    // The scenario has to name Car by its plain path to activate it, since the tag finds it again
    // only after that.
    EXPECT_TRUE(run("activate Car\nexpect active #Player true\n")) << out.str();
}

// --- actions -----------------------------------------------------------------------------------

TEST_F(ScenarioTest, FramesAndWaitsAdvanceTime) {
    load_fixture();
    std::vector<float> hook_dts;
    // The hook writes to a local vector by reference, so it is good for frames run within this
    // test body and not for later ones.
    runner.on_frame([&](float dt) { hook_dts.push_back(dt); });
    // 1 + 3 + 50 (one second) + 2 (0.03 s rounds up) + 0 frames.
    ASSERT_TRUE(run("frame\nframe 3 0.1\nwait 1\nwait 0.03\nwait 0\nframe 0\n")) << out.str();
    EXPECT_EQ(rt.time().frame, 56);
    // The parts are 1 frame of 0.02, 3 of 0.1, 50 of 0.02 and 2 of 0.02. The wait of 0.03 seconds
    // is one and a half frames; it becomes two whole ones and so adds 0.04, not 0.03.
    EXPECT_NEAR(rt.time().unscaled_time, 0.02 + 0.3 + 1.0 + 0.04, 1e-6);
    EXPECT_EQ(logic()->frames, 56);
    ASSERT_EQ(hook_dts.size(), 56u);
    // Index 0 is the single "frame", so index 1 is the first of the three 0.1-second frames. The
    // last entry shows that a duration given to one "frame" command does not carry over to the
    // waits after it.
    EXPECT_FLOAT_EQ(hook_dts[1], 0.1f);
    EXPECT_FLOAT_EQ(hook_dts.back(), 0.02f);
}

TEST_F(ScenarioTest, WaitCountsUnscaledTime) {
    load_fixture();
    ASSERT_TRUE(run("press Logic ScenarioProbe.Pause\nwait 0.5\n")) << out.str();
    // Half a second at 0.02 seconds a frame is 25 frames. Were the wait measured in scaled time,
    // it could not end, because Pause holds that time at 0.
    EXPECT_EQ(rt.time().frame, 25);
    EXPECT_EQ(rt.time().time, 0);
}

TEST_F(ScenarioTest, KeysGoDownAndUpOnTheNextFrames) {
    struct Case {
        const char* lines;
        const char* keys;
    };
    // A tap goes down in the next frame and up in the one after, whether the frames come from one
    // command or several. Between "down" and "up" the key is held, which the probe marks as a dot
    // because nothing changed in that frame. Each row runs enough frames to see Space go up again,
    // as the runtime and its input are shared by the rows.
    const Case cases[] = {
        {"key Space tap\nframe 3", "DU."},
        {"key Space tap\nframe\nframe\nframe", "DU."},
        {"key Space down\nframe 2\nkey Space up\nframe 2", "D.U."},
        {"frame\nkey Space tap\nframe 2", ".DU"},
    };
    for (const auto& c : cases) {
        // Reloading gives a new probe with an empty keys string; otherwise each row would see the
        // marks of the rows before it.
        load_fixture();
        ASSERT_TRUE(run(c.lines)) << out.str();
        EXPECT_EQ(logic()->keys, c.keys) << c.lines;
    }
}

TEST_F(ScenarioTest, MouseCommandsMoveThePointerAndWorkButtonsAndWheel) {
    load_fixture();
    ASSERT_TRUE(
        run("mouse screen 1600 720\nmouse move 100 200\nmouse click right\n"
            "mouse wheel 1\nmouse wheel 2\nframe"))
        << out.str();
    // A reference to the runtime's own input, so the checks further down see the state after each
    // later run without fetching it again.
    const engine::Input& in = rt.input();
    EXPECT_FLOAT_EQ(in.mouse_x(), 100);
    EXPECT_FLOAT_EQ(in.mouse_y(), 200);
    EXPECT_TRUE(in.mouse_moved());
    EXPECT_FLOAT_EQ(in.screen_width(), 1600);
    // Scenario lines spell the buttons in lower case and reject "Left", while this interface is
    // asked for "Right" and "Left".
    EXPECT_TRUE(in.mouse_pressed("Right"));
    EXPECT_FALSE(in.held("Right"));  // the arrow key of that name is not the button
    // Two wheel commands came before the one frame, and their notches add up: 1 + 2 = 3.
    EXPECT_FLOAT_EQ(in.wheel(), 3);
    // A click lets go in the frame after; the wheel's notches belong to one frame.
    ASSERT_TRUE(run("frame"));
    EXPECT_TRUE(in.mouse_released("Right"));
    EXPECT_FLOAT_EQ(in.wheel(), 0);
    EXPECT_FALSE(in.mouse_moved());
    // The press holds through three frames, and the release is seen in the fourth.
    ASSERT_TRUE(run("mouse press left\nframe 3\nmouse release left\nframe"));
    EXPECT_TRUE(in.mouse_released("Left"));
}

TEST_F(ScenarioTest, PressCallsHandlersWithEachArgumentKind) {
    load_fixture();
    ASSERT_TRUE(
        run("press Logic ScenarioProbe.Add 3\n"
            "press @ScenarioProbe ScenarioProbe.Add -1\n"
            "press Logic ScenarioProbe.SetSpeed 2.5\n"
            "press Logic ScenarioProbe.Rename \"New name\"\n"
            "press Logic ScenarioProbe.Flag true\n"
            "press Logic ScenarioProbe.Show @Slider\n"
            "press Zone ScenarioProbe.Add 7\n"))
        << out.str();
    // 3 and -1 add up to 2, which shows that "@ScenarioProbe" reached the same probe as "Logic".
    // The 7 sent to Zone stays out of this sum and is checked on its own below.
    EXPECT_EQ(logic()->count, 2);
    EXPECT_FLOAT_EQ(logic()->speed, 2.5f);
    EXPECT_EQ(logic()->label, "New name");
    EXPECT_TRUE(logic()->flag);
    // An argument for an object handler is read as a path, so "@Slider" arrives as the Volume
    // object.
    EXPECT_EQ(logic()->panel.get(), rt.find("Canvas/Volume"));
    EXPECT_EQ(rt.find("Zone")->get<ScenarioProbe>()->count, 7);
    EXPECT_EQ(rt.time().frame, 0) << "press runs no frames";
}

TEST_F(ScenarioTest, ClickActsAsAPlayerWould) {
    load_fixture();
    ASSERT_TRUE(
        run("click Canvas/Play\nclick Canvas/Play\nclick Canvas/Locked\n"
            "activate Canvas/Panel\ndeactivate Canvas\nclick Canvas/Play\n"))
        << out.str();
    // Two clicks on Play add 2 each. Locked would have added 100, and the last click 2 more, but
    // Play is inactive by then because its parent Canvas is. Such clicks are not errors, since the
    // run still succeeds; clicking an object that has no Button is one.
    EXPECT_EQ(logic()->count, 4) << "the locked button and the inactive one do nothing";
}

TEST_F(ScenarioTest, SetWritesFieldsOfTheLiveScene) {
    load_fixture();
    // The order of the last "set" lines matters: target is found through the probe's panel field,
    // so it has to be set before panel becomes null. Later lines also read back what earlier ones
    // wrote, as with spot, and a list of names is compared in its printed form, "[a b, c]",
    // without quotes around the entries.
    ASSERT_TRUE(
        run("set Canvas/Title Text.text \"New title\"\n"
            "set Canvas/Label3D TextMesh.text 42\n"
            "set Canvas/Name InputField.text \"42\"\n"
            "set Logic ScenarioProbe.count 7\n"
            "set Logic ScenarioProbe.flag true\n"
            "set Logic ScenarioProbe.spot [1, 2, 3]\n"
            "expect field Logic ScenarioProbe.spot [1, 2, 3]\n"
            "set Logic ScenarioProbe.items [\"Car\",\"#Manager\"]\n"
            "set Logic ScenarioProbe.caption @Text\n"
            "set Logic ScenarioProbe.names [\"a b\", \"c\"]\n"
            "set Logic ScenarioProbe.target @ScenarioProbe.panel/Ok\n"
            "set Logic ScenarioProbe.panel null\n"
            "expect text Canvas/Title \"New title\"\n"
            "expect field Logic ScenarioProbe.names \"[a b, c]\"\n"))
        << out.str();
    // A text field takes 42 as the string "42" whether it was quoted in the scenario or not.
    EXPECT_EQ(rt.find("Canvas/Label3D")->get<engine::TextMesh>()->text, "42");
    EXPECT_EQ(rt.find("Canvas/Name")->get<engine::InputField>()->text, "42");
    EXPECT_EQ(logic()->count, 7);
    EXPECT_TRUE(logic()->flag);
    EXPECT_EQ(logic()->spot, (engine::Vec3{1, 2, 3}));
    ASSERT_EQ(logic()->items.size(), 2u);
    // Entries of an object list are paths too, so a plain name and a tag can stand side by side in
    // one list.
    EXPECT_EQ(logic()->items[0].get(), rt.find("Car"));
    EXPECT_EQ(logic()->items[1].get(), rt.find("Logic"));
    EXPECT_EQ(logic()->caption.get(), rt.find("Canvas/Title")->get<engine::Text>());
    EXPECT_EQ(logic()->target.get(), rt.find("Canvas/Panel/Ok"));
    // null clears a reference, which then tests as false.
    EXPECT_FALSE(logic()->panel);
}

TEST_F(ScenarioTest, ObjectCommandsMoveActivateAndRaiseContacts) {
    load_fixture();
    // Zone holds the only probe in these contacts, so each one leaves a single line naming Car,
    // and "count 1" would catch a handler called twice. "collide" names Zone first, yet the line
    // still says Car, because the probe logs the other side.
    ASSERT_TRUE(
        run("move Car 5 0 -3\n"
            "expect position Car 5 0 -3\n"
            "activate Canvas/Panel\n"
            "expect active Canvas/Panel/Ok true\n"
            "deactivate Canvas\n"
            "expect active Canvas/Title false\n"
            "contact enter Car Zone\n"
            "contact stay #Player Zone\n"
            "contact exit Car Zone\n"
            "collide Zone Car\n"
            "expect log \"enter Car\" count 1\n"
            "expect log \"stay Car\" count 1\n"
            "expect log \"exit Car\" count 1\n"
            "expect log \"collision Car\" count 1\n"))
        << out.str();
    // One position, two active and four log expectations make 7.
    EXPECT_EQ(runner.passed(), 7);
}

TEST_F(ScenarioTest, SlideAndChooseWorkTheWidgets) {
    load_fixture();
    // Starts at -1, a value the slider does not report here, so a listener that was not called
    // would be noticed.
    float told = -1;
    rt.find("Canvas/Volume")->get<engine::Slider>()->add_listener([&](float v) { told = v; });
    // A slide to 2 is clamped to 1. The first "choose" does nothing because Panel is inactive, and
    // as with a click that is no error; after "activate" the same line takes effect. Options count
    // from 0, so 1 is the second one, "b".
    ASSERT_TRUE(
        run("slide Canvas/Volume 2\n"
            "expect field Canvas/Volume Slider.value 1\n"
            "choose Canvas/Panel/Choice 1\n"
            "expect field Canvas/Panel/Choice Dropdown.value 0\n"
            "activate Canvas/Panel\n"
            "choose Canvas/Panel/Choice 1\n"
            "expect field Canvas/Panel/Choice Dropdown.value 1\n"))
        << out.str();
    EXPECT_FLOAT_EQ(told, 1.0f) << "the slider's listeners hear of it, clamped";
}

TEST_F(ScenarioTest, StoreCommandsWorkBeforeAnyScene) {
    // No scene is loaded in this test: the store belongs to the runtime and not to a scene, so a
    // scenario can prepare saved values before its first "scene" command.
    ASSERT_TRUE(
        run("store set int Coins 14000\n"
            "store set float Volume 0.25\n"
            "store set string PlayerName \"Ayse K\"\n"
            "store set int Old 1\n"
            "store delete Old\n"
            "expect store int Coins == 14000\n"
            "expect absent Old\n"))
        << out.str();
    // Reads the values through the runtime's store, to show that the commands wrote to the one the
    // components' runtime holds and not to a copy of the runner's.
    EXPECT_EQ(rt.store().get_int("Coins"), 14000);
    EXPECT_FLOAT_EQ(rt.store().get_float("Volume"), 0.25f);
    EXPECT_EQ(rt.store().get_string("PlayerName"), "Ayse K");
}

TEST_F(ScenarioTest, SceneLoadsByNameOrByFileBesideTheScenario) {
    write("tiny.json",
          R"({"objects": [{"name": "Only", "components": [{"type": "Text", "text": "tiny"}]}]})");
    fs::create_directories(dir / "levels");
    write("levels/other.json", R"({"objects": [{"name": "Other"}]})");
    // dir is both the scenes folder and the folder of the scenario file. The folder and build list
    // serve "scene tiny", which gives a bare name; the form with .json is a file path, and the
    // scene it loads is named after the file, "other", without folder or ending.
    rt.set_scenes_folder(dir.string());
    rt.set_build_list({"tiny"});
    ASSERT_TRUE(
        run("scene tiny\n"
            "expect scene tiny\n"
            "expect text Only tiny\n"
            "scene levels/other.json\n"
            "expect scene other\n"
            "expect active Other true\n"))
        << out.str();
    EXPECT_EQ(rt.find("Only"), nullptr) << "the file's scene replaced the other";
    // The third form is an absolute path. It goes in quotes so that a space in the temporary
    // folder's name would not split it into two words.
    std::string absolute = (dir / "tiny.json").string();
    ASSERT_TRUE(run("scene \"" + absolute + "\"\nexpect text Only tiny\n")) << out.str();
}

TEST_F(ScenarioTest, SceneErrorsNameTheProblem) {
    write("broken.json",
          R"({"objects": [{"name": "A", "components": [{"type": "Text", "txet": "x"}]}]})");
    EXPECT_FALSE(run("scene broken.json\n"));
    EXPECT_NE(out.str().find("t.scn:1: error: scene \"broken.json\" did not load:"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Text.txet"), std::string::npos) << out.str();
}

TEST_F(ScenarioTest, EchoPrintsItsText) {
    ASSERT_TRUE(run("echo Picking a level: \"car 3\"\n"));
    // Words are joined again with one space, and the quotes are gone because the line was split
    // before echo saw it.
    EXPECT_EQ(out.str(), "Picking a level: car 3\n");
}

// --- extensions and counting -------------------------------------------------------------------

TEST_F(ScenarioTest, ExtensionCommandsActAndExpect) {
    int ads = 0;
    std::vector<std::vector<std::string>> calls;
    // A command reports through its return value: an empty string means success, and other text is
    // the reason it failed. For a plain command like this one, that text is printed as an error
    // and ends the file.
    runner.add_command(
        "ads", [&](engine::ScenarioRunner&, const std::vector<std::string>& args) -> std::string {
            calls.push_back(args);
            if (args.size() != 1) return "usage: ads show";
            ++ads;
            return "";
        });
    // The two-word name puts the command under "expect", and args starts after both words. The
    // final true makes it an expectation: success counts as a pass, and failure is printed without
    // "error: " and lets the file go on.
    runner.add_command(
        "expect ads",
        [&](engine::ScenarioRunner&, const std::vector<std::string>& args) -> std::string {
            if (std::to_string(ads) == args.at(0)) return "";
            return "expected " + args.at(0) + " ads shown, found " + std::to_string(ads);
        },
        true);
    // Line by line: the ad is shown, 1 matches, 2 does not, the built-in "absent" passes, and
    // "ads" without an argument is an error that stops the file. The last line would have passed,
    // so a third pass would mean that it ran.
    EXPECT_FALSE(
        run("ads \"show\"\nexpect ads 1\nexpect ads 2\nexpect absent X\nads\nexpect ads 1\n"));
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"show"}, {}}));
    EXPECT_EQ(ads, 1);
    EXPECT_EQ(runner.passed(), 2) << "its expectations count, built-in ones still work";
    EXPECT_EQ(runner.failed(), 2);
    EXPECT_NE(out.str().find("t.scn:3: expected 2 ads shown, found 1"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("t.scn:5: error: usage: ads show"), std::string::npos) << out.str();
}

TEST_F(ScenarioTest, CountsAddUpOverFilesAndEachFileReportsItsOwnResult) {
    std::string good = write("good.scn", "expect absent A\nexpect absent B\n");
    std::string bad = write("bad.scn", "expect store int A == 1\nexpect absent B\n");
    EXPECT_TRUE(runner.run_file(good));
    EXPECT_FALSE(runner.run_file(bad));
    // The same file again after a failure: the result covers this file alone, although failed()
    // still holds the 1 from the file before.
    EXPECT_TRUE(runner.run_file(good));
    // 2 from the good file, 1 from the bad one after its failed first line, and 2 from the good
    // one again.
    EXPECT_EQ(runner.passed(), 5);
    EXPECT_EQ(runner.failed(), 1);
    EXPECT_NE(out.str().find("bad.scn:1: expected store int \"A\" == 1, found 0 (not set)"),
              std::string::npos)
        << out.str();
}
