// What the scenario expectations of the service stand-ins share: "expect SERVICE WHAT VALUE"
// reads one value of the service, named by WHAT, as a word and compares it with VALUE.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace sdk {

struct Reading {
    const char* what;
    std::function<std::string()> read;
};

// Empty when the reading named by a[0] equals a[1]; otherwise the mismatch ("expected
// SERVICE WHAT VALUE, found FOUND"), or usage when a names no reading.
inline std::string expect_reading(const std::string& service, const std::vector<std::string>& a,
                                  const char* usage, std::initializer_list<Reading> readings) {
    if (a.size() != 2) return usage;
    for (const Reading& r : readings) {
        if (a[0] != r.what) continue;
        std::string found = r.read();
        return found == a[1] ? ""
                             : "expected " + service + " " + a[0] + " " + a[1] + ", found " + found;
    }
    return usage;
}

inline std::string word(bool b) { return b ? "true" : "false"; }

}  // namespace sdk
