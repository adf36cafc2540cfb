/*
 * Converts rental slots from scene data to the enum by position in the name table; read relies on
 * check having accepted the value first.
 */
#include "core/TimerButtonIDs.hpp"

std::optional<TimerButtonIDs> timer_button_named(std::string_view name) {
    for (std::size_t i = 0; i < kTimerButtonNames.size(); ++i)
        if (kTimerButtonNames[i] == name) return static_cast<TimerButtonIDs>(i);
    return std::nullopt;
}

std::optional<std::string> engine::FieldTraits<TimerButtonIDs>::check(const json& j,
                                                                      const LoadContext&) {
    if (j.is_string() && timer_button_named(j.get<std::string>())) return std::nullopt;
    // Compared as long long, so 4294967296 is refused instead of narrowing to slot 0.
    if (j.is_number_integer() && j.get<long long>() >= 0 &&
        j.get<long long>() < static_cast<long long>(kTimerButtonNames.size()))
        return std::nullopt;
    return "expected a rental slot (kirala1 .. kuruyukkirala5, or 0 to 19), found " +
           engine::json_excerpt(j);
}

TimerButtonIDs engine::FieldTraits<TimerButtonIDs>::read(const json& j, const LoadContext&) {
    if (j.is_string())
        return timer_button_named(j.get<std::string>()).value_or(TimerButtonIDs::kirala1);
    // A number is cast without a range test; one that skipped check could later index outside the
    // name table.
    return static_cast<TimerButtonIDs>(j.get<int>());
}
