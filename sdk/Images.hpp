// Pictures the player drops into folders on the device: number plates and avatars.
//
// The folders are settings ("folders.plates", "folders.avatars"); unset, they default to
// $XDG_DATA_HOME/curbside/plates and .../avatars (~/.local/share/curbside/... without it).
// A folder's pictures are its regular files sorted by name; a load names the folder and
// a position in that listing, never a path, so nothing outside the folder is ever read.
// PNG and JPEG files decode; anything else, a file over the size limit or a picture over
// the dimension limit is refused with one log line, and the caller keeps what it shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Application;
class Log;
}  // namespace engine

namespace sdk {

// A decoded picture. Materials and sprites show it by its name, "file://" + full path.
struct Texture {
    std::string name;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// A load under way: done once the file was read (texture empty when it was refused).
struct ImageLoad {
    bool done = false;
    std::optional<Texture> texture;
};

struct DecodeLimits {
    std::uintmax_t max_bytes = 16u << 20;
    int max_width = 4096;
    int max_height = 4096;
};

// Reads and decodes one PNG or JPEG file within the limits; nullopt with the reason in why.
std::optional<Texture> decode_file(const std::string& path, std::string& why,
                                   const DecodeLimits& limits = {});

// The folder named by the setting, or the default one with that last part ("plates").
std::string picture_folder(const engine::Application& app, std::string_view setting,
                           std::string_view leaf);

class Images {
  public:
    virtual ~Images() = default;
    // Folders the game reads plates and avatars from.
    virtual std::string plates_folder() const = 0;
    virtual std::string avatars_folder() const = 0;
    // Names of the folder's regular files, sorted; empty when the folder is missing.
    virtual std::vector<std::string> list(const std::string& folder) const = 0;
    // Creates the folder with its missing parents; false (and a log line) when it cannot.
    virtual bool ensure_folder(const std::string& folder) = 0;
    // Starts loading picture number `index` of the folder's listing. The load is done at
    // once or on a later frame; wait for `done`.
    virtual std::shared_ptr<ImageLoad> load(const std::string& folder, std::size_t index) = 0;
};

// The shipped service: the local file system, decoding on the main thread.
class FolderImages : public Images {
  public:
    FolderImages(const engine::Application& app, engine::Log& log, DecodeLimits limits = {});
    std::string plates_folder() const override;
    std::string avatars_folder() const override;
    std::vector<std::string> list(const std::string& folder) const override;
    bool ensure_folder(const std::string& folder) override;
    std::shared_ptr<ImageLoad> load(const std::string& folder, std::size_t index) override;

  private:
    const engine::Application& app_;
    engine::Log& log_;
    DecodeLimits limits_;
};

}  // namespace sdk
