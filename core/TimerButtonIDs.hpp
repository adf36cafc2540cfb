// The twenty rental income slots. The timer package keys each slot's countdown by the
// name, so the names are part of the save.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Schema.hpp"

// clang-format off
enum class TimerButtonIDs {
    kirala1, kirala2, kirala3, kirala4, kirala5,
    cargokirala1, cargokirala2, cargokirala3, cargokirala4, cargokirala5,
    tankerkirala1, tankerkirala2, tankerkirala3, tankerkirala4, tankerkirala5,
    kuruyukkirala1, kuruyukkirala2, kuruyukkirala3, kuruyukkirala4, kuruyukkirala5,
};
// clang-format on

// clang-format off
inline constexpr std::array<std::string_view, 20> kTimerButtonNames{
    "kirala1",        "kirala2",        "kirala3",        "kirala4",        "kirala5",
    "cargokirala1",   "cargokirala2",   "cargokirala3",   "cargokirala4",   "cargokirala5",
    "tankerkirala1",  "tankerkirala2",  "tankerkirala3",  "tankerkirala4",  "tankerkirala5",
    "kuruyukkirala1", "kuruyukkirala2", "kuruyukkirala3", "kuruyukkirala4", "kuruyukkirala5",
};
// clang-format on

inline std::string timer_button_name(TimerButtonIDs id) {
    return std::string(kTimerButtonNames[static_cast<int>(id)]);
}
std::optional<TimerButtonIDs> timer_button_named(std::string_view name);

// Scenes write a slot by its name ("cargokirala4") or its value (8).
template <>
struct engine::FieldTraits<TimerButtonIDs> {
    static std::string name() { return "TimerButtonIDs"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static TimerButtonIDs read(const json& j, const LoadContext&);
    static std::string text(const TimerButtonIDs& v) { return timer_button_name(v); }
    static void refs(const TimerButtonIDs&, std::vector<SceneObject*>&) {}
};
