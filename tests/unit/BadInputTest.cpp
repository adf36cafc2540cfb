// Damaged and hostile scene, template and project files: each gives a clear error naming the
// file, the place and the reason, and none of them crashes the loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Runtime.hpp"

namespace fs = std::filesystem;

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// [7,7,...,7] with n numbers.
std::string long_list(int n) {
    // The first 7 is already in place, so the loop starts at 1: n = 3 adds ",7" twice and gives
    // [7,7,7]. An n below 1 still gives [7].
    std::string list = "[7";
    for (int i = 1; i < n; ++i) list += ",7";
    return list + "]";
}

// A template whose root has children within children, depth levels down.
std::string deep_template(int depth) {
    // The first loop leaves a list and an object open at each step, and the second closes them as
    // a pair. Each step thus adds two levels of JSON nesting, on top of the outer object and the
    // root.
    std::string text = R"({"root": {"name": "Deep")";
    for (int i = 0; i < depth; ++i) text += R"(, "children": [{"name": "n")";
    for (int i = 0; i < depth; ++i) text += "}]";
    return text + "}}";
}

// GoogleTest builds a new fixture for each test, so each starts with its own runtime and folder.
// Cases looped over inside one test share both, and have to overwrite or clear what the case
// before them left.
class BadInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder of this run's own: two runs of one test at once must not share files.
        std::string pattern = (fs::temp_directory_path() / "curbside-bad-input-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real path only after this call. If it fails, the assertion leaves
        // SetUp and the test body does not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "templates");
        write("build.json", R"({"scenes": ["a"]})");
        rt_.log().set_stream(nullptr);
        rt_.set_scenes_folder(dir_.string());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned. An existing file is replaced. A name with a subfolder, such as
    // templates/T.json, needs that folder to exist already.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }

    // What loading the project logged as errors, in one string.
    std::string project_errors() {
        // Clearing first keeps an earlier case's messages from satisfying the search of a later
        // one.
        rt_.log().clear();
        EXPECT_FALSE(rt_.load_project());
        std::string all;
        for (const auto& l : rt_.log().lines()) all += l.text + "\n";
        return all;
    }

    // Each call overwrites a.json. The check is an EXPECT because ASSERT macros can't be used in a
    // function that returns a value; after a failure the caller still gets the text to search.
    std::string scene_errors(const std::string& text) {
        std::string errors;
        EXPECT_FALSE(rt_.load_scene_file_now(write("a.json", text), "a", errors));
        return errors;
    }

    fs::path dir_;
    engine::Runtime rt_;
};

TEST_F(BadInputTest, SceneFilesWithBadValuesNameTheFieldAndTheReason) {
    struct Case {
        const char* name;
        std::string scene;
        std::string error;
    };
    // Left open inside the components list, after a comma: each case must add one more component
    // and then close the list, the object and the scene.
    const std::string body = R"({"name": "Car", "components": [{"type": "Rigidbody"}, )";
    // Column 127 in the first case follows from the limit of 64: five levels are open before the
    // value, which starts at column 68, so its 60th bracket is level 65 and sits at column 68 + 59
    // = 127. Changing the text before the value moves that column.
    const Case cases[] = {
        {"a field value nested 50,000 deep",
         R"({"objects": [{"name": "A", "components": [{"type": "Text", "text": )" + nested(50000) +
             "}]}]}",
         "a.json: lists and objects nest more than 64 levels deep at line 1, column 127"},
        {"a long value is quoted only in part",
         R"({"objects": [{"name": "A", "components": [{"type": "Text", "text": )" +
             long_list(10000) + "}]}]}",
         "a.json: object A: field Text.text: expected a string, found [7,7,7"},
        {"a box centre far outside the world",
         R"({"objects": [)" + body + R"({"type": "BoxCollider", "center": [1e7, 0, 1e7]}]}]})",
         "a.json: object Car: field BoxCollider.center: expected numbers from -10000 to 10000 "
         "(the world's range), found [10000000.0,0,10000000.0]"},
        {"a box centre at the float limit",
         R"({"objects": [)" + body + R"({"type": "BoxCollider", "center": [3.4e38, 0, 0]}]}]})",
         "field BoxCollider.center: expected numbers from -10000 to 10000"},
        {"a huge box",
         R"({"objects": [)" + body + R"({"type": "BoxCollider", "size": [1, 1, 1e9]}]}]})",
         "field BoxCollider.size: expected numbers from -10000 to 10000"},
        {"a huge circle",
         R"({"objects": [)" + body + R"({"type": "CircleCollider", "radius": 1e30}]}]})",
         "a.json: object Car: field CircleCollider.radius: expected a number from -10000 to "
         "10000 (the world's range), found 1e+30"},
        {"an object far outside the world",
         R"({"objects": [{"name": "Far", "position": [0, 0, -2e7]}]})",
         "a.json: object Far: position: expected numbers from -10000 to 10000"},
        {"a name that is not a string", R"({"objects": [{"name": 5}]})",
         "name: expected a string, found 5"},
        {"a number too long to read",
         R"({"objects": [{"name": "A", "position": [)" + std::string(20000, '7') + ", 0, 0]}]}",
         "a.json: not valid JSON: [json.exception.out_of_range.406] number overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string errors = scene_errors(c.scene);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors.substr(0, 400);
        // The limit covers the whole message, file path included. The list of 10,000 sevens is
        // 20,001 characters long and the overflowing number has 20,000 digits, so quoting either
        // in full fails here.
        EXPECT_LT(errors.size(), 400u) << "an error line quotes a value in full";
    }
}

TEST_F(BadInputTest, ProjectFilesOfTheWrongShapeAreErrors) {
    struct Case {
        const char* name;
        // Deferred so that the damage is done inside the loop, after the folder has been reset;
        // files written while the table is being built would be wiped before loading.
        std::function<void()> make;
        std::string error;
    };
    const Case cases[] = {
        {"assets.json is a list", [&] { write("assets.json", R"(["clip"])"); },
         "assets.json: expected an object of \"clips\", \"sprites\" and \"materials\", found "
         "[\"clip\"]"},
        {"clips is not a list", [&] { write("assets.json", R"({"clips": 3})"); },
         "assets.json: clips: expected a list of names, found 3"},
        {"materials is a list", [&] { write("assets.json", R"({"materials": ["m"]})"); },
         "assets.json: materials: expected an object, found [\"m\"]"},
        {"a template name that is not a string",
         [&] { write("templates/T.json", R"({"name": 5, "root": {"name": "T"}})"); },
         "T.json: name: expected a string, found 5"},
        {"a template nested 100,000 deep",
         [&] { write("templates/Deep.json", deep_template(100000)); },
         "Deep.json: lists and objects nest more than 64 levels deep at line 1"},
        {"a folder where a template should be",
         [&] { fs::create_directories(dir_ / "templates" / "X.json"); },
         "X.json: is a folder, expected a JSON file"},
        {"a folder where the build list should be",
         [&] {
             // The file has to go first, since a directory can't be created at a path that a
             // regular file holds.
             fs::remove(dir_ / "build.json");
             fs::create_directories(dir_ / "build.json");
         },
         "build.json: is a folder, expected a JSON file"},
        {"a build list of numbers", [&] { write("build.json", R"({"scenes": [1]})"); },
         "build.json: expected {\"scenes\": [names]}, found {\"scenes\":[1]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a valid project, so that only its own damage can cause the error.
        // The path stays the same, so the scenes folder set in SetUp still applies.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "templates");
        write("build.json", R"({"scenes": ["a"]})");
        c.make();
        const std::string errors = project_errors();
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors.substr(0, 400);
    }
}

TEST_F(BadInputTest, TemplateRootNameThatIsNotAStringIsAnError) {
    write("templates/T.json", R"({"root": {"name": ["x"]}})");
    // The project loads despite the bad root name; the error appears only when a scene uses the
    // template. The load has to come before the scene, and an ASSERT stops the test if it fails.
    ASSERT_TRUE(rt_.load_project());
    const std::string errors = scene_errors(R"({"objects": [{"template": "T"}]})");
    EXPECT_NE(errors.find("T.json: object T: name: expected a string, found [\"x\"]"),
              std::string::npos)
        << errors;
}

TEST_F(BadInputTest, AFolderWhereASceneShouldBeIsAnError) {
    fs::create_directories(dir_ / "d.json");
    std::string errors;
    EXPECT_FALSE(rt_.load_scene_file_now((dir_ / "d.json").string(), "d", errors));
    // Compares the whole message, so the full path must lead it and nothing may follow the reason.
    EXPECT_EQ(errors, (dir_ / "d.json").string() + ": is a folder, expected a JSON file");
}

}  // namespace
