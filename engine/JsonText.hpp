// JSON text as the game reads it from scene, template and project files and from scenario
// lines: within a bounded nesting, with errors that name the file, the place and the reason,
// and values quoted in error lines only as far as a line can hold.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

// The deepest nesting of lists and objects accepted; the shipped scenes use under 20 levels.
constexpr int kMaxJsonDepth = 64;

// Parses text into out. On failure returns false and sets reason (no file name): not valid
// JSON, or nested deeper than kMaxJsonDepth, with the line and column.
bool parse_json_text(std::string_view text, nlohmann::json& out, std::string& reason);

// Reads and parses the file at path. On failure returns false and sets error to one line
// starting with the path: a folder, a file that cannot be read, or what parse_json_text says.
bool read_json_file(const std::string& path, nlohmann::json& out, std::string& error);

// A value as JSON text for an error line, cut after about 60 characters; bytes that are not
// UTF-8 show as U+FFFD.
std::string json_excerpt(const nlohmann::json& value);

// Serialises a value that may hold any bytes in its strings: bytes that are not UTF-8 show
// as U+FFFD instead of stopping the dump.
std::string json_text(const nlohmann::json& value, int indent = -1);

}  // namespace engine
