/*
 * Finds, checks and decodes the player's pictures, and gives scenarios commands to create, remove
 * and inspect them. A load lists the folder afresh, picks a name by position and passes the path
 * to decode_file, which checks file type, byte size and header dimensions before it decodes to
 * RGBA. Folder paths are read from the settings at each call, which is how install can point
 * scenarios at a scratch folder just by writing those settings. Refusals travel up as a short
 * reason in why, and load turns it into one log line.
 */
#include "sdk/Images.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Application.hpp"
#include "engine/Extensions.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "engine/Widgets.hpp"

// The decoder and, for the scenario commands that make test pictures, the encoder. Both
// stay private to this file so no other copy of them can clash at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace sdk {

namespace {

// Reads the whole file when it is no larger than max_bytes; a file that grows meanwhile is
// read only up to its size at the start.
bool read_limited(const std::string& path, std::uintmax_t max_bytes,
                  std::vector<unsigned char>& out, std::string& why) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        why = "cannot be read";
        return false;
    }
    if (size > max_bytes) {
        why = "is larger than " + std::to_string(max_bytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.resize(static_cast<std::size_t>(size));
    // A file that shrank after its size was taken gives a short read, which sets failbit and
    // counts as unreadable.
    if (!in ||
        !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
        why = "cannot be read";
        return false;
    }
    return true;
}

// Empty when neither variable holds an absolute path; picture_folder then returns an empty folder
// name as well.
std::string default_data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is not a valid data home and is ignored.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".local" / "share").string();
    return {};
}

}  // namespace

std::optional<Texture> decode_file(const std::string& path, std::string& why,
                                   const DecodeLimits& limits) {
    std::error_code ec;
    // symlink_status does not follow a link in the last path component, so a link is refused even
    // when it points at a real picture. Directories, pipes and devices are refused too, before
    // anything is opened.
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        why = "is not a regular file";
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    if (!read_limited(path, limits.max_bytes, bytes, why)) return std::nullopt;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        why = "is empty";
        return std::nullopt;
    }
    // The cast loses nothing: stb takes an int length, and sizes above INT32_MAX have returned
    // already.
    int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // The header first: a huge picture is refused before any pixel memory is taken.
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
        why = "is not a PNG or JPEG picture";
        return std::nullopt;
    }
    // Either side over its limit is enough: 5000x100 fails the default width of 4096 although it
    // has few pixels.
    if (w <= 0 || h <= 0 || w > limits.max_width || h > limits.max_height) {
        why = "is " + std::to_string(w) + "x" + std::to_string(h) + ", over the limit of " +
              std::to_string(limits.max_width) + "x" + std::to_string(limits.max_height);
        return std::nullopt;
    }
    // The last argument makes stb deliver four bytes per pixel whatever the file holds; channels
    // receives the file's own count, which is not used.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
    if (!pixels) {
        why = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    Texture t;
    t.name = "file://" + path;
    t.width = w;
    t.height = h;
    // Both sides are widened before multiplying, so the byte count is worked out in size_t, not
    // int; 4096x4096 comes to 67108864 bytes. The pixels are copied because stb's buffer has to go
    // back through its own free function.
    t.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return t;
}

std::string picture_folder(const engine::Application& app, std::string_view setting,
                           std::string_view leaf) {
    std::string s = app.setting(setting);
    if (!s.empty()) return s;
    std::string home = default_data_home();
    if (home.empty()) return {};
    return (fs::path(home) / "curbside" / std::string(leaf)).string();
}

// The application and the log are held by reference, so both must outlive the service.
FolderImages::FolderImages(const engine::Application& app, engine::Log& log, DecodeLimits limits)
    : app_(app), log_(log), limits_(limits) {}

std::string FolderImages::plates_folder() const {
    return picture_folder(app_, "folders.plates", "plates");
}

std::string FolderImages::avatars_folder() const {
    return picture_folder(app_, "folders.avatars", "avatars");
}

std::vector<std::string> FolderImages::list(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return names;
    // These overloads report file-system errors through ec instead of throwing: when the folder
    // cannot be opened or a step fails, the loop ends and the names gathered so far are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Links are left out: one could point anywhere on the device.
        std::error_code sec;
        if (fs::is_regular_file(it->symlink_status(sec)))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, and load's index needs a fixed one. The comparison is by
    // bytes, so 10.png comes before 2.png.
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderImages::ensure_folder(const std::string& folder) {
    if (folder.empty()) {
        log_.error("No picture folder: neither the setting nor a home folder names one");
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (ec) {
        log_.error("Cannot create the picture folder " + folder + ": " + ec.message());
        return false;
    }
    return true;
}

std::shared_ptr<ImageLoad> FolderImages::load(const std::string& folder, std::size_t index) {
    auto result = std::make_shared<ImageLoad>();
    // Set up front because everything here happens inside the call; a caller tells a refusal by
    // the empty texture.
    result->done = true;
    auto names = list(folder);
    // Positions count from zero, so three files allow 0 to 2. The listing is made anew for each
    // load, so adding or deleting a file can shift which picture an index names.
    if (index >= names.size()) {
        log_.info("No picture number " + std::to_string(index) + " in " + folder + " (" +
                  std::to_string(names.size()) + " files)");
        return result;
    }
    std::string path = (fs::path(folder) / names[index]).string();
    std::string why;
    result->texture = decode_file(path, why, limits_);
    if (!result->texture) log_.warning("Picture " + path + " skipped: it " + why);
    return result;
}

namespace {

// Scenarios get folders of their own, so no test ever touches the player's pictures.
class ScenarioImages : public FolderImages {
  public:
    ScenarioImages(engine::Application& app, engine::Log& log, fs::path root)
        : FolderImages(app, log), root_(std::move(root)) {}
    // The scratch root goes with everything in it when the service is destroyed; an error while
    // deleting is dropped.
    ~ScenarioImages() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

  private:
    fs::path root_;
};

fs::path make_scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "curbside-pictures-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable,
    // null-terminated buffer of its own.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return fs::path(buf.data());
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    if (mode == engine::RunMode::Game) {
        rt.set_service<Images>(std::make_shared<FolderImages>(rt.app(), rt.log()));
        return;
    }
    fs::path root = make_scratch_folder();
    if (root.empty()) {
        rt.log().error("Cannot make a scratch folder for pictures; plates and avatars stay unset");
        rt.set_service<Images>(std::make_shared<FolderImages>(rt.app(), rt.log()));
        return;
    }
    // Missing until a scenario writes into them, as on a device where the player made none.
    // Folders given on the command line stay.
    if (rt.app().setting("folders.plates").empty())
        rt.app().set_setting("folders.plates", (root / "plates").string());
    if (rt.app().setting("folders.avatars").empty())
        rt.app().set_setting("folders.avatars", (root / "avatars").string());
    rt.set_service<Images>(std::make_shared<ScenarioImages>(rt.app(), rt.log(), root));
}

// Returns an error text, or an empty string with folder filled in, the same convention the
// commands use for success.
std::string folder_of(engine::ScenarioRunner& r, const std::string& which, std::string& folder) {
    auto* images = r.runtime().service<Images>();
    if (!images) return "no picture service";
    if (which == "plates")
        folder = images->plates_folder();
    else if (which == "avatars")
        folder = images->avatars_folder();
    else
        return "expected plates or avatars, found \"" + which + "\"";
    return {};
}

// A file name for a test picture: one plain name inside the folder.
bool plain_name(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

bool parse_size(const std::string& s, int& v) {
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    // A tail such as the x in "12x" stops the parse before the terminator and fails; an
    // overflowing number comes back as LONG_MAX and fails the range. The ceiling of 8192 lies
    // above the decoder's default of 4096, so a scenario can make a picture that is refused for
    // its dimensions.
    if (s.empty() || *end != '\0' || n <= 0 || n > 8192) return false;
    v = static_cast<int>(n);
    return true;
}

// images file plates|avatars NAME png|jpeg W H    a picture of that size
// images file plates|avatars NAME text "BYTES"   a file with those bytes (a broken picture)
std::string file_command(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    const char* usage =
        "usage: images file plates|avatars NAME png|jpeg W H, or images file plates|avatars NAME "
        "text \"BYTES\"";
    if (a.size() < 4 || a[0] != "file") return usage;
    std::string folder;
    if (auto e = folder_of(r, a[1], folder); !e.empty()) return e;
    if (!plain_name(a[2])) return "a picture name is one plain file name, found \"" + a[2] + "\"";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string path = (fs::path(folder) / a[2]).string();
    if (a[3] == "text") {
        if (a.size() != 5) return usage;
        std::ofstream(path, std::ios::binary) << a[4];
        return {};
    }
    int w = 0, h = 0;
    if (a.size() != 6 || !parse_size(a[4], w) || !parse_size(a[5], h)) return usage;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    // A repeating pattern rather than one flat colour: the bytes run 0, 37, 74 and so on, and byte
    // 7 is 259, which wraps to 3.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 37);
    // The writers return 0 on failure, so -1 is free to mark a format that is neither png nor jpeg
    // and lead to the usage text.
    int ok = a[3] == "png"    ? stbi_write_png(path.c_str(), w, h, 3, px.data(), w * 3)
             : a[3] == "jpeg" ? stbi_write_jpg(path.c_str(), w, h, 3, px.data(), 90)
                              : -1;
    if (ok < 0) return usage;
    return ok ? std::string() : "cannot write " + path;
}

// images remove plates|avatars    the folder is gone, as before the player ever made it
std::string remove_command(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    if (a.size() != 2 || a[0] != "remove") return "usage: images remove plates|avatars";
    std::string folder;
    if (auto e = folder_of(r, a[1], folder); !e.empty()) return e;
    // The error is dropped, so removing a folder that does not exist also succeeds.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return {};
}

std::string images_command(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    if (!a.empty() && a[0] == "remove") return remove_command(r, a);
    return file_command(r, a);
}

// expect folder plates|avatars exists|missing
std::string expect_folder(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    if (a.size() != 2 || (a[1] != "exists" && a[1] != "missing"))
        return "usage: expect folder plates|avatars exists|missing";
    std::string folder;
    if (auto e = folder_of(r, a[0], folder); !e.empty()) return e;
    std::error_code ec;
    bool exists = fs::is_directory(folder, ec);
    if (exists == (a[1] == "exists")) return {};
    return "expected the " + a[0] + " folder " + a[1] + ", found it " +
           (exists ? "there" : "missing");
}

// What an object shows: the sprite of an image or sprite renderer, a raw image's texture,
// or the main texture of a renderer's first material.
std::optional<std::string> shown_texture(const engine::SceneObject& o) {
    // The first component found in this order decides. nullopt means none of the four is present,
    // while an empty string can come from one that is, such as a mesh renderer without a material.
    if (auto* i = o.get<engine::Image>()) return i->sprite.name;
    if (auto* s = o.get<engine::SpriteRenderer>()) return s->sprite.name;
    if (auto* t = o.get<engine::RawImage>()) return t->texture;
    if (auto* m = o.get<engine::MeshRenderer>())
        return m->material() ? m->material()->main_texture : "";
    return std::nullopt;
}

// expect texture PATH plates/NAME|avatars/NAME|"LITERAL"
std::string expect_texture(engine::ScenarioRunner& r, const std::vector<std::string>& a) {
    if (a.size() != 2) return "usage: expect texture PATH plates/NAME|avatars/NAME|\"TEXTURE\"";
    std::string why;
    auto* o = r.resolve(a[0], why);
    if (!o) return why;
    auto shown = shown_texture(*o);
    if (!shown) return "\"" + a[0] + "\" has no image, sprite renderer, raw image or mesh renderer";
    std::string want = a[1];
    if (auto slash = want.find('/'); slash != std::string::npos) {
        std::string folder;
        if (folder_of(r, want.substr(0, slash), folder).empty())
            want = "file://" + (fs::path(folder) / want.substr(slash + 1)).string();
    }
    if (*shown == want) return {};
    return "expected texture \"" + want + "\" on \"" + a[0] + "\", found \"" + *shown + "\"";
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("images", images_command);
    runner.add_command("expect folder", expect_folder, true);
    runner.add_command("expect texture", expect_texture, true);
}

// Registration happens as a side effect of initialising this constant.
[[maybe_unused]] const bool registered = engine::register_extension({"images", install, commands});

}  // namespace

}  // namespace sdk
