/*
 * Chooses the path of the save and converts between the store's typed entries and text. save_dump
 * walks the entries and writes each as a line, escaping whatever would break the line apart.
 * Editing goes the other way: save_set hands its text to parse_save_value, which turns it into a
 * StoreValue or an error message, and only a good value reaches the store's setter for its type.
 * The parsers take text as given and undo no escapes.
 */
#include "engine/SaveFile.hpp"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "engine/Store.hpp"

namespace engine {

namespace {

// An unset variable and one set to nothing both give an empty string, so callers need a single
// test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string home_folder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // A service or a cron job may run without HOME; the account database still knows it.
    const passwd* account = getpwuid(getuid());
    // getpwuid gives null when the user has no account entry, and the result is then empty.
    return account && account->pw_dir ? account->pw_dir : "";
}

bool needs_escape(char c, bool is_key) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // count as control characters; this way UTF-8 text passes unescaped.
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || byte < 0x20 || byte == 0x7f || (is_key && c == ' ');
}

// Copies unescaped runs in one write and breaks off at each byte that needs an escape. The write
// after the loop carries the last run.
void escape(std::string_view text, bool is_key, std::ostream& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plain = 0;  // start of the run of bytes written as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!needs_escape(c, is_key)) continue;
        out.write(text.data() + plain, static_cast<std::streamsize>(i - plain));
        plain = i + 1;
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out << "\\\\";
        } else if (c == '\n') {
            out << "\\n";
        } else if (c == '\r') {
            out << "\\r";
        } else if (c == '\t') {
            out << "\\t";
        } else {
            // High half first, so byte 0x1f becomes \x1f and a space in a key \x20.
            out << "\\x" << kHex[byte >> 4] << kHex[byte & 0xf];
        }
    }
    out.write(text.data() + plain, static_cast<std::streamsize>(text.size() - plain));
}

void write_value(const StoreValue& value, std::ostream& out) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        out << *number;
    } else if (const auto* number = std::get_if<float>(&value)) {
        char buffer[64];
        // Without a precision to_chars gives the shortest digits that read back to the same float,
        // where a stream's default six digits could lose some.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number);
        out.write(buffer, result.ptr - buffer);
    } else {
        escape(std::get<std::string>(value), false, out);
    }
}

const char* type_name(const StoreValue& value) {
    static constexpr const char* kNames[] = {"int", "float", "string"};
    // Indexed by the variant's active alternative, so the names must stay in the order of
    // StoreValue's types.
    return kNames[value.index()];
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool parse_int(std::string_view text, std::int32_t& value, std::string& error) {
    // from_chars takes no plus sign, but "+5" is a plain way to write 5.
    std::string_view digits = text;
    // The test of the second character keeps "+-5" from passing as -5; a lone "+" stays and fails
    // below.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        error = "int value " + quoted(text) + " is out of range (-2147483648 to 2147483647)";
        return false;
    }
    // from_chars stops at the first character it cannot use, so "12x" reads 12 and is caught by
    // the end pointer falling short.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        error = "int value " + quoted(text) + " is not an integer";
        return false;
    }
    return true;
}

bool parse_float(std::string_view text, float& value, std::string& error) {
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        error = "float value " + quoted(text) + " is out of range for a 32-bit float";
        return false;
    }
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        error = "float value " + quoted(text) + " is not a number";
        return false;
    }
    // from_chars reads "inf" and "nan" without an error, so they are turned away here.
    if (!std::isfinite(value)) {
        error = "float value " + quoted(text) + " is not a finite number";
        return false;
    }
    return true;
}

}  // namespace

std::string default_save_path() {
    std::string chosen = environment("CURBSIDE_SAVE");
    if (!chosen.empty()) return chosen;
    // Relative XDG paths are invalid and must be ignored.
    const std::string data = environment("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/') return data + "/curbside/save.db";
    return home_folder() + "/.local/share/curbside/save.db";
}

void save_dump(const Store& store, std::ostream& out) {
    for (const auto& [key, value] : store.entries()) {
        out << type_name(value) << ' ';
        escape(key, true, out);
        out << ' ';
        write_value(value, out);
        out << '\n';
    }
}

// out is assigned only after the value has parsed, so it keeps its old content on failure.
bool parse_save_value(std::string_view type, std::string_view key, std::string_view value,
                      StoreValue& out, std::string& error) {
    if (key.empty()) {
        error = "the key is empty";
        return false;
    }
    if (type == "int") {
        std::int32_t number = 0;
        if (!parse_int(value, number, error)) return false;
        out = number;
        return true;
    }
    if (type == "float") {
        float number = 0.0f;
        if (!parse_float(value, number, error)) return false;
        out = number;
        return true;
    }
    if (type == "string") {
        out = std::string(value);
        return true;
    }
    error = "unknown type " + quoted(type) + " (expected int, float or string)";
    return false;
}

bool save_set(Store& store, std::string_view type, std::string_view key, std::string_view value,
              std::string& error) {
    StoreValue parsed;
    if (!parse_save_value(type, key, value, parsed, error)) return false;
    if (const auto* number = std::get_if<std::int32_t>(&parsed)) {
        store.set_int(key, *number);
    } else if (const auto* number = std::get_if<float>(&parsed)) {
        store.set_float(key, *number);
    } else {
        store.set_string(key, std::get<std::string>(parsed));
    }
    return true;
}

}  // namespace engine
