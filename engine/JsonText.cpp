#include "engine/JsonText.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

constexpr std::size_t kExcerptLength = 60;
constexpr std::size_t kReasonLength = 160;

// Finds where lists and objects first nest deeper than the limit, outside strings. The
// parser itself never recurses, but copying, comparing and printing a value do.
bool too_deep(std::string_view text, std::size_t& line, std::size_t& column) {
    int depth = 0;
    bool in_string = false;
    line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '\n') {
            ++line;
            line_start = i + 1;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                column = i - line_start + 1;
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

bool parse_json_text(std::string_view text, nlohmann::json& out, std::string& reason) {
    std::size_t line = 0, column = 0;
    if (too_deep(text, line, column)) {
        reason = "lists and objects nest more than " + std::to_string(kMaxJsonDepth) +
                 " levels deep at line " + std::to_string(line) + ", column " +
                 std::to_string(column);
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser's message quotes the token it stopped at, which may be the whole text.
        std::string what = e.what();
        if (what.size() > kReasonLength) what = what.substr(0, kReasonLength) + "...";
        reason = "not valid JSON: " + what;
        return false;
    }
    return true;
}

bool read_json_file(const std::string& path, nlohmann::json& out, std::string& error) {
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        error = path + ": is a folder, expected a JSON file";
        return false;
    }
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = path + ": cannot be read";
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            error = path + ": cannot be read";
            return false;
        }
    } catch (const std::exception& e) {
        // A read error (a vanished device, a special file) must not leave the loader.
        error = path + ": cannot be read: " + e.what();
        return false;
    }
    std::string reason;
    if (!parse_json_text(text, out, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

std::string json_text(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_excerpt(const nlohmann::json& value) {
    std::string text = json_text(value);
    const std::size_t length = text.size();
    if (length <= kExcerptLength) return text;
    // Cut on a character boundary, so the line stays valid UTF-8.
    std::size_t cut = kExcerptLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + "... (" + std::to_string(length) + " characters)";
}

}  // namespace engine
