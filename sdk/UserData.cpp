/*
 * Picks where local data files live and reads, appends to or replaces them. Failures come back as
 * a return value, and the two writers also log them.
 */
#include "sdk/UserData.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Application.hpp"
#include "engine/Log.hpp"

namespace fs = std::filesystem;

namespace sdk {

std::string user_data_file(const engine::Application& app, std::string_view setting,
                           std::string_view file) {
    // A path from the setting is returned whole; `file` is not added to it.
    if (auto set = app.setting(setting); !set.empty()) return set;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = fs::path(xdg) / "curbside";
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share" / "curbside";
    else
        base = fs::temp_directory_path() / "curbside";
    return (base / file).string();
}

namespace {
// Errors are dropped here because the caller's own open then fails and reports them. A bare file
// name has no folder to create.
void make_parent(const std::string& path) {
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
}
}  // namespace

bool append_line(const std::string& path, std::string_view line, engine::Log& log) {
    make_parent(path);
    std::ofstream out(path, std::ios::app);
    if (out) out << line << '\n';
    if (out) return true;
    log.error("Cannot append to " + path);
    return false;
}

// A caller cannot tell a missing file from an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string& path, std::string_view content, engine::Log& log) {
    make_parent(path);
    // Beside the target, so the rename stays within one folder.
    std::string tmp = path + ".tmp";
    {
        // The enclosing block closes the stream before the rename, so buffered content is written
        // out first.
        std::ofstream out(tmp, std::ios::trunc);
        out << content;
        if (!out) {
            log.error("Cannot write " + path);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (!ec) return true;
    log.error("Cannot write " + path + ": " + ec.message());
    return false;
}

}  // namespace sdk
