// Faults already known and being mended (issue 8; /work/notes/findings.md). Until each is
// mended, the targets step around inputs that reach it, so that a bounded run in CI reports
// what is new. Each check goes, with its uses, once its fault is mended.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz::known {

// Issue 8 item 2: JSON nested deeper than the loader will bound (64 levels) overflows the
// stack in error messages and template copies.
inline bool deep_nesting(std::string_view text, int limit = 64) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') in_string = true;
        if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        }
        if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return false;
}

// Issue 8 item 3: collider centres and sizes far outside the world trip the physics
// library's assertion; item 9: `wait 1e8` and `ads clock +1e308` overflow a conversion.
// Any number of a magnitude past 1e6 is stepped around.
inline bool huge_number(std::string_view text, double limit = 1e6) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool starts = (c >= '0' && c <= '9') || c == '.';
        if (!starts || (i > 0 && ((text[i - 1] >= '0' && text[i - 1] <= '9') ||
                                  text[i - 1] == '.' || text[i - 1] == 'e' || text[i - 1] == 'E')))
            continue;
        std::size_t end = i;
        while (end < text.size() && end - i < 400 &&
               ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == 'e' ||
                text[end] == 'E' ||
                ((text[end] == '+' || text[end] == '-') && end > i &&
                 (text[end - 1] == 'e' || text[end - 1] == 'E'))))
            ++end;
        const std::string number(text.substr(i, end - i));
        const double v = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(v) || std::fabs(v) > limit) return true;
        i = end;
    }
    return false;
}

// Words like "inf" and "nan" read as numbers by the scenario runner (issue 8 items 1, 9).
inline bool non_finite_word(std::string_view text) {
    for (std::string_view w : {"inf", "INF", "Inf", "nan", "NAN", "NaN"})
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

}  // namespace fuzz::known
