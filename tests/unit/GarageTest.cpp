// The garage where a scenario cannot look: the colour a paint leaves on the vehicle's
// material, the purchase sound of an upgrade, and the picture decoder and folders behind
// plates and avatars, fed with real PNG and JPEG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "garage/UpgradeSystem.hpp"
#include "sdk/Images.hpp"

namespace fs = std::filesystem;
using engine::json;

namespace {

// The paint tests fill the store, load a small garage scene from JSON, press the picker's handlers
// by name, then read back the Body material and the store. One palette serves the vehicle's
// ColorLoader, the scene's ColorPicker and the expected colours, so a stored paint number means
// the same row in all three. The upgrade test does the same with coins and a sound source. The
// picture tests write files into a temporary folder of their own and pass them to sdk::decode_file
// directly, or through FolderImages, which takes its folders from the Application's settings or
// the environment.
const json kPalette = json::array({{1, 1, 1, 1},
                                   {0, 0, 0, 1},
                                   {1, 0, 0, 1},
                                   {0, 0, 1, 1},
                                   {1, 1, 0, 1},
                                   {0, 1, 0, 1},
                                   {1, 0.5, 0, 1},
                                   {0.5, 0.5, 0.5, 1}});
// This grey is not in the palette (the palette's own grey is 0.5), so a material still holding it
// was not painted.
const engine::Color kTemplateColour{0.25f, 0.25f, 0.25f, 1};

// The palette has eight rows, so n must be 0 to 7. For example, palette(6) is {1, 0.5, 0, 1}.
engine::Color palette(int n) {
    const auto& c = kPalette[n];
    return {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>()};
}

// GoogleTest builds a new fixture for every test, so no paint or coins carry over from one test to
// the next. Inside a test rt stays the same, so a loop that loads the garage repeatedly has to set
// the values it depends on in each round.
class PaintTest : public ::testing::Test {
  protected:
    // The material has to be added first: body() looks it up by name and the colour is written
    // through the result. The template then names the same material in "mat".
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.assets().add_material("Body");
        body()->color = kTemplateColour;
        // CarID 2 matches the TruckID the purchase tests select and the digit at the end of the
        // key TruckColor2.
        rt.assets().add_template("Car", {{"name", "Car"},
                                         {"tag", "Player"},
                                         {"components", json::array({{{"type", "ColorLoader"},
                                                                      {"Colors", kPalette},
                                                                      {"mat", "Body"},
                                                                      {"CarID", "2"}}})}});
    }
    // Tests put their paint, coins and vehicle into the store before calling this, because the
    // first frame already runs here. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void load_garage() {
        // NoCoins and Buy start inactive, so finding one active later shows that a handler
        // switched it on.
        json scene = {
            {"objects", json::array({
                            {{"name", "Car"}, {"template", "Car"}},
                            {{"name", "Paint"},
                             {"components", json::array({{{"type", "ColorPicker"},
                                                          {"parayok", "Paint/NoCoins"},
                                                          {"Colors", kPalette},
                                                          {"buy", "Paint/Buy"}}})},
                             {"children", json::array({{{"name", "NoCoins"}, {"active", false}},
                                                       {{"name", "Buy"}, {"active", false}}})}},
                        })}};
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(scene, "Garage", errors)) << errors;
        rt.run_frame(0.02f);
    }
    engine::MaterialRef body() { return rt.assets().material("Body"); }
    // Needs a loaded garage, since the picker is used without a null check. Every component of
    // Paint whose type knows the handler is called; a misspelt name calls nothing and shows only
    // through the expectations that follow.
    void press(const char* handler, engine::HandlerArg arg = {}) {
        auto* picker = rt.find("Paint");
        for (const auto& c : picker->components())
            if (const auto* h = c->type().handler(handler)) h->call(*c, arg);
    }
    engine::Runtime rt;
};

TEST_F(PaintTest, PreviewColoursTheShownVehicleAndRemembersThePaintForAllVehicles) {
    rt.store().set_int("TruckID", 2);
    load_garage();
    // Counted after loading, so only a flush caused by the press itself can satisfy the comparison
    // below.
    int flushes = rt.store().flush_count();
    press("boysatinal", 3);
    EXPECT_EQ(body()->color, palette(3));
    EXPECT_EQ(rt.store().get_int("boya"), 3);
    EXPECT_GT(rt.store().flush_count(), flushes);
    EXPECT_TRUE(rt.find("Paint/Buy")->active_self());
    EXPECT_FALSE(rt.store().has("TruckColor2"));  // a preview buys nothing
}

// Together with the next test this pins the price: 1500 coins are enough and leave 0, while 1499
// are refused, so the comparison must include equality.
TEST_F(PaintTest, BuyingAtExactlyThePriceSavesTheBrowsedPaintForTheSelectedVehicle) {
    rt.store().set_int("TruckID", 2);
    rt.store().set_int("Coins", 1500);
    load_garage();
    press("boysatinal", 5);
    rt.run_frame(0.02f);  // the picker reads "boya" back in its frame step
    press("BuySetColor");
    EXPECT_EQ(rt.store().get_int("Coins"), 0);
    EXPECT_EQ(rt.store().get_int("TruckColor2"), 5);
    EXPECT_EQ(body()->color, palette(5));
    EXPECT_FALSE(rt.find("Paint/NoCoins")->active_self());
}

// Paint 0 is tried as well as 4 because it is a real paint, the first palette row. A refused
// purchase must bring it back like any other and not treat it as nothing saved.
TEST_F(PaintTest, OneCoinShortKeepsThePaintAlreadyBoughtAndShowsItAgain) {
    for (int saved : {4, 0}) {
        rt.store().set_int("TruckID", 2);
        rt.store().set_int("TruckColor2", saved);
        rt.store().set_int("Coins", 1499);
        load_garage();
        // Paint 6 differs from both saved paints, so the material visibly changes for the preview
        // and has to change back after the refusal.
        press("boysatinal", 6);
        rt.run_frame(0.02f);
        EXPECT_EQ(body()->color, palette(6));  // the preview
        press("BuySetColor");
        EXPECT_EQ(rt.store().get_int("Coins"), 1499) << "saved paint " << saved;
        EXPECT_EQ(rt.store().get_int("TruckColor2"), saved);
        EXPECT_EQ(body()->color, palette(saved));
        EXPECT_TRUE(rt.find("Paint/NoCoins")->active_self());
    }
}

// Only 0 to 7 pick a palette row. The cases sit on both edges: 7 is the last row and 8 the first
// number past it, while -1 checks the lower side. TruckID is not set here; the saved paint is
// found through the loader's CarID.
TEST_F(PaintTest, TheVehicleShowsItsSavedPaintAndKeepsTheTemplateColourFromEightOn) {
    struct Case {
        int saved;
        engine::Color shown;
    };
    for (const Case& c : {Case{0, palette(0)}, Case{7, palette(7)}, Case{8, kTemplateColour},
                          Case{12, kTemplateColour}, Case{-1, kTemplateColour}}) {
        // The material belongs to rt and not to the scene, so the paint of the previous round
        // could still be on it. Without this reset, case 8 could see the grey of case 7.
        body()->color = kTemplateColour;
        rt.store().set_int("TruckColor2", c.saved);
        load_garage();
        EXPECT_EQ(body()->color, c.shown) << "saved paint " << c.saved;
    }
}

// Two prices allow two purchases: 100 - 10 - 20 leaves 70 coins and level 2. The third call finds
// no price and must change neither the coins, the level nor the list of sounds.
TEST(UpgradeSoundTest, EachUpgradePlaysTheBoxSound) {
    engine::Runtime rt;
    rt.log().set_stream(nullptr);
    rt.assets().add_clip("buy");
    json scene = {
        {"objects",
         json::array(
             {{{"name", "Menu"},
               {"components", json::array({{{"type", "UpgradeSystem"},
                                            {"enginePrice", {10, 20}},
                                            {"boxSound", "Menu/Box"}}})},
               {"children", json::array({{{"name", "Box"},
                                          {"components", json::array({{{"type", "AudioSource"},
                                                                       {"clip", "buy"}}})}}})}}})}};
    std::string errors;
    ASSERT_TRUE(rt.load_scene_json_now(scene, "Garage", errors)) << errors;
    rt.store().set_int("Coins", 100);
    rt.run_frame(0.02f);
    // Both pointers lead into the loaded scene, so they are good only while no other scene is
    // loaded.
    auto* upgrades = rt.find("Menu")->get<UpgradeSystem>();
    auto* box = rt.find("Menu/Box")->get<engine::AudioSource>();
    upgrades->EngineUpgrade();
    upgrades->EngineUpgrade();
    // played() holds one clip name per playback, so it checks the number of sounds as well as
    // which clip was used.
    EXPECT_EQ(box->played(), (std::vector<std::string>{"buy", "buy"}));
    EXPECT_EQ(rt.store().get_int("Engine0"), 2);
    EXPECT_EQ(rt.store().get_int("Coins"), 70);
    upgrades->EngineUpgrade();  // no price for level 3: nothing bought, nothing played
    EXPECT_EQ(box->played().size(), 2u);
    EXPECT_EQ(rt.store().get_int("Engine0"), 2);
}

// --- pictures ------------------------------------------------------------------------------

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's in place, which is why the pattern is a
        // writable string. root is set only after that succeeded, so TearDown is never given the
        // bare pattern.
        std::string pattern = (fs::temp_directory_path() / "curbside-garage-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Without a stream the log still collects its lines, and the tests on broken files read
        // them through log.lines().
        log.set_stream(nullptr);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link test cleans up
    // like the others.
    void TearDown() override { fs::remove_all(root); }

    // A w x h picture whose pixel (x, y) is (x, y, 200).
    std::string write_picture(const fs::path& folder, const std::string& name, int w, int h,
                              bool jpeg = false) {
        fs::create_directories(folder);
        // Pixels go in row by row, three bytes each, so pixel (x, y) starts at (y * w + x) * 3.
        // Coordinates are stored as bytes and would wrap from 256 on; the widest picture here is
        // 65.
        std::vector<unsigned char> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.insert(px.end(),
                          {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 200});
        std::string path = (folder / name).string();
        // The last argument differs in meaning: quality for the JPEG, bytes per row for the PNG.
        // Both writers return 0 on failure. The check below is an EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        int ok = jpeg ? stbi_write_jpg(path.c_str(), w, h, 3, px.data(), 100)
                      : stbi_write_png(path.c_str(), w, h, 3, px.data(), w * 3);
        EXPECT_NE(ok, 0);
        return path;
    }
    std::string write_bytes(const fs::path& folder, const std::string& name,
                            const std::string& bytes) {
        fs::create_directories(folder);
        std::string path = (folder / name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is returned. An existing file of that name is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path root;
    // Declared before app, which is constructed with it; members are built in this order and
    // destroyed in reverse, so the log outlives the application.
    engine::Log log;
    engine::Application app{log};
};

TEST_F(PictureTest, DecodesARealPngToRgbaPixels) {
    std::string path = write_picture(root, "plate.png", 3, 2);
    std::string why;
    auto t = sdk::decode_file(path, why);
    ASSERT_TRUE(t) << why;
    EXPECT_EQ(t->name, "file://" + path);
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
    // An ASSERT, because the bytes are indexed below and a shorter buffer would be read past its
    // end.
    ASSERT_EQ(t->rgba.size(), 3u * 2u * 4u);
    // Pixel (2, 1): x, y, 200, opaque.
    std::size_t at = (1 * 3 + 2) * 4;
    // The offset is (1 * 3 + 2) * 4 = 20, the last pixel of the 24 bytes. The file was written
    // with three channels, so the 255 is the alpha the decoder fills in. The bytes are widened to
    // int so that a failure prints numbers.
    EXPECT_EQ((std::vector<int>{t->rgba[at], t->rgba[at + 1], t->rgba[at + 2], t->rgba[at + 3]}),
              (std::vector<int>{2, 1, 200, 255}));
}

// Only the size is compared: JPEG is lossy, so the exact pixel values need not survive even at
// quality 100.
TEST_F(PictureTest, DecodesAJpeg) {
    std::string why;
    auto t = sdk::decode_file(write_picture(root, "plate.jpg", 16, 8, true), why);
    ASSERT_TRUE(t) << why;
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 8);
}

TEST_F(PictureTest, RefusesWhatIsNoPictureOrOverTheLimits) {
    // Small limits keep the test files small. Each oversized case breaks just one of them: 5000
    // bytes against 4096, 65 columns against 64, 33 rows against 32.
    sdk::DecodeLimits small{.max_bytes = 4096, .max_width = 64, .max_height = 32};
    std::string png = write_picture(root, "ok.png", 8, 8);
    std::string truncated = write_bytes(root, "cut.png", std::string("\x89PNG\r\n\x1a\n", 8));
    {
        // The first half of a valid file gets past the check of its type and fails later, in
        // decoding, so it gives a different reason from cut.png. The inner block closes the input
        // stream.
        std::ifstream in(png, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        write_bytes(root, "half.png", all.substr(0, all.size() / 2));
    }
    struct Case {
        std::string file;
        std::string reason;
    };
    // The files are written while this list is built, before the first round runs. Reasons are
    // matched as parts of the message, so its wording around them may change. The last case passes
    // a folder in place of a file.
    for (const Case& c :
         {Case{write_bytes(root, "notes.png", "just some text"), "not a PNG or JPEG"},
          Case{truncated, "not a PNG or JPEG"},
          Case{(root / "half.png").string(), "cannot be decoded"},
          Case{write_bytes(root, "empty.png", ""), "empty"},
          Case{write_bytes(root, "big.png", std::string(5000, 'x')), "larger than 4096 bytes"},
          Case{write_picture(root, "wide.png", 65, 1), "over the limit of 64x32"},
          Case{write_picture(root, "tall.png", 1, 33), "over the limit of 64x32"},
          Case{(root / "missing.png").string(), "not a regular file"},
          Case{root.string(), "not a regular file"}}) {
        std::string why;
        EXPECT_FALSE(sdk::decode_file(c.file, why, small)) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
    }
    // The 8x8 picture passes under the same limits, which shows that the refusals above come from
    // the files and not from limits nothing could meet.
    std::string why;
    EXPECT_TRUE(sdk::decode_file(png, why, small)) << why;
}

TEST_F(PictureTest, AFolderListsItsRegularFilesByNameAndNeverFollowsALinkOut) {
    fs::path plates = root / "plates";
    write_picture(plates, "b.png", 2, 2);
    write_picture(plates, "a.png", 2, 2);
    write_picture(plates, "C.png", 2, 2);
    fs::create_directories(plates / "sub");
    std::string outside = write_picture(root, "outside.png", 2, 2);
    // The name sorts before all the others, so a listed link would take index 0 and shift every
    // picture by one.
    fs::create_symlink(outside, plates / "0link.png");
    app.set_setting("folders.plates", plates.string());
    sdk::FolderImages images(app, log);

    // The order goes by character code, so the capital C comes before a and b. The subfolder and
    // the link are left out.
    EXPECT_EQ(images.list(plates.string()), (std::vector<std::string>{"C.png", "a.png", "b.png"}));
    // load() counts in the same order as list(), so index 1 is a.png. With three files, index 3 is
    // the first past the end: the load is done but has no texture.
    auto second = images.load(plates.string(), 1);
    ASSERT_TRUE(second->done);
    ASSERT_TRUE(second->texture);
    EXPECT_EQ(second->texture->name, "file://" + (plates / "a.png").string());
    auto past = images.load(plates.string(), 3);
    EXPECT_TRUE(past->done);
    EXPECT_FALSE(past->texture);
    EXPECT_TRUE(images.list((root / "none").string()).empty());
    // A link handed in as a file is refused too.
    std::string why;
    EXPECT_FALSE(sdk::decode_file((plates / "0link.png").string(), why));
}

TEST_F(PictureTest, ABrokenFileIsSkippedWithALogLine) {
    fs::path avatars = root / "avatars";
    write_bytes(avatars, "me.png", "broken");
    app.set_setting("folders.avatars", avatars.string());
    sdk::FolderImages images(app, log);
    auto load = images.load(images.avatars_folder(), 0);
    EXPECT_TRUE(load->done);
    EXPECT_FALSE(load->texture);
    // Guards the next line, since back() on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().text.find("me.png skipped"), std::string::npos);
}

// Plates and avatars read their folders alike: a real PNG loads, an empty folder gives
// nothing, a broken file is skipped with a log line.
TEST_F(PictureTest, PlateAndAvatarFoldersLoadARealPngAndNothingElse) {
    fs::path plates = root / "plates", avatars = root / "avatars";
    app.set_setting("folders.plates", plates.string());
    app.set_setting("folders.avatars", avatars.string());
    sdk::FolderImages images(app, log);
    struct Folder {
        const char* which;
        std::string folder;
    };
    for (const Folder& f :
         {Folder{"plates", images.plates_folder()}, Folder{"avatars", images.avatars_folder()}}) {
        SCOPED_TRACE(f.which);
        // The folder is still empty here, so index 0 has nothing to load.
        fs::create_directories(f.folder);
        auto none = images.load(f.folder, 0);
        EXPECT_TRUE(none->done);
        EXPECT_FALSE(none->texture);

        write_bytes(f.folder, "a.png", "\x89PNG, then nothing");
        auto broken = images.load(f.folder, 0);
        EXPECT_TRUE(broken->done);
        EXPECT_FALSE(broken->texture);
        EXPECT_NE(log.lines().back().text.find("a.png skipped"), std::string::npos);

        std::string real = write_picture(f.folder, "b.png", 5, 4);
        // The broken a.png keeps its place in the listing, so the real picture is at index 1.
        // Skipping a file does not renumber those after it.
        auto loaded = images.load(f.folder, 1);
        ASSERT_TRUE(loaded->texture);
        EXPECT_EQ(loaded->texture->name, "file://" + real);
        EXPECT_EQ(loaded->texture->width, 5);
        EXPECT_EQ(loaded->texture->height, 4);
    }
}

TEST_F(PictureTest, FoldersComeFromTheSettingsElseTheUsersDataFolder) {
    // The environment belongs to the whole process, so both variables are copied now and put back
    // at the end. Copies are needed because setenv may invalidate the pointers getenv returned.
    std::string old_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Created before the variables change: the expectations hold only if the folders are worked
    // out at each call and not once at construction.
    sdk::FolderImages images(app, log);

    setenv("XDG_DATA_HOME", "/data/me", 1);
    EXPECT_EQ(images.plates_folder(), "/data/me/curbside/plates");
    EXPECT_EQ(images.avatars_folder(), "/data/me/curbside/avatars");
    // A relative data home is not one; the home folder's default applies.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(images.plates_folder(), "/home/me/.local/share/curbside/plates");
    // A setting wins over the environment, and only for its own folder: avatars still come from
    // HOME.
    app.set_setting("folders.plates", "/sdcard/plates");
    EXPECT_EQ(images.plates_folder(), "/sdcard/plates");
    EXPECT_EQ(images.avatars_folder(), "/home/me/.local/share/curbside/avatars");

    // An unset variable was remembered as an empty string, so empty means removing it again.
    if (old_xdg.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    setenv("HOME", old_home.c_str(), 1);
}

TEST_F(PictureTest, EnsureFolderMakesMissingParents) {
    sdk::FolderImages images(app, log);
    fs::path deep = root / "a" / "b" / "plates";
    EXPECT_TRUE(images.ensure_folder(deep.string()));
    EXPECT_TRUE(fs::is_directory(deep));
    // A regular file cannot be the parent of a folder, so creating one below it must report
    // failure. An empty path is refused too.
    write_bytes(root, "file", "x");
    EXPECT_FALSE(images.ensure_folder((root / "file" / "plates").string()));
    EXPECT_FALSE(images.ensure_folder(""));
}

}  // namespace
