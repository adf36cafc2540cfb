// Files the local stand-ins for outside services keep under the user's data folder: the
// consent answer, the review answer, the analytics and push logs, the leaderboard.
#pragma once
#include <string>
#include <string_view>

namespace engine {
class Application;
class Log;
}  // namespace engine

namespace sdk {

// The path a setting names, else $XDG_DATA_HOME/curbside/FILE, else
// ~/.local/share/curbside/FILE, else FILE under the temporary folder.
std::string user_data_file(const engine::Application& app, std::string_view setting,
                           std::string_view file);
// Appends one line (a newline is added), creating the folder; false with an error line
// when the file cannot be written.
bool append_line(const std::string& path, std::string_view line, engine::Log& log);
// The whole file, or empty when it does not exist.
std::string read_file(const std::string& path);
// Replaces the file's content through a temporary file, so a crash leaves the old or the
// new content, never a half. False with an error line when it cannot be written.
bool write_file(const std::string& path, std::string_view content, engine::Log& log);

}  // namespace sdk
