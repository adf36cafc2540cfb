// Faults already known and being mended (issue 8; /work/notes/findings.md). Until each is
// mended, the targets step around the inputs that reach it, so that a bounded run reports
// what is new. Each check goes, with its uses, once its fault is mended.
#pragma once
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::known {

constexpr double kWorldRange = 1e6;

// Issue 8 item 3: a collider centre or size far outside the world trips the physics
// library's assertion and aborts. A JSON input holding any number past the world's range is
// stepped around.
inline bool far_out_number_in_json(std::string_view text) {
    const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return false;
    std::vector<const nlohmann::json*> todo{&j};  // no recursion: inputs nest deep
    while (!todo.empty()) {
        const nlohmann::json* v = todo.back();
        todo.pop_back();
        if (v->is_number() && !(std::fabs(v->get<double>()) <= kWorldRange)) return true;
        if (v->is_structured())
            for (const auto& e : *v) todo.push_back(&e);
    }
    return false;
}

// Issue 8 item 9: `wait 1e8` converts a float past int's range, `ads clock +1e308`
// overflows a duration. A scenario with a `wait`, `frame` or `ads` line holding a word that
// reads as a number past the world's range, or as infinity or NaN, is stepped around.
inline bool far_out_wait(std::string_view text) {
    auto far_out = [](const std::string& w) {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        return !w.empty() && end != w.c_str() && *end == '\0' && !(std::fabs(v) <= kWorldRange);
    };
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string_view::npos) to = text.size();
        std::vector<std::string> words(1);
        for (char c : text.substr(from, to - from)) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '"') {
                if (!words.back().empty()) words.emplace_back();
            } else {
                words.back() += c;
            }
        }
        const std::string& first = words.front();
        if (first == "wait" || first == "frame" || first == "ads")
            for (const auto& w : words)
                if (far_out(w)) return true;
        from = to + 1;
    }
    return false;
}

}  // namespace fuzz::known
