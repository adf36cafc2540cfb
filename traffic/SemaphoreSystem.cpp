#include "traffic/SemaphoreSystem.hpp"

#include "engine/Time.hpp"
#include "sdk/Population.hpp"
#include "traffic/BlinkTimer.hpp"

namespace {
constexpr const char* kFlickTypeNames[] = {"CarGreen", "Arrow", "PeopleGreen"};
}

std::optional<std::string> engine::FieldTraits<FlickType>::check(const json& j,
                                                                 const LoadContext&) {
    if (j.is_string())
        for (const char* n : kFlickTypeNames)
            if (j.get<std::string>() == n) return std::nullopt;
    if (j.is_number_integer() && j.get<long long>() >= 0 && j.get<long long>() <= 2)
        return std::nullopt;
    return "expected a flick type (CarGreen, Arrow, PeopleGreen or 0 to 2), found " +
           engine::json_excerpt(j);
}

FlickType engine::FieldTraits<FlickType>::read(const json& j, const LoadContext&) {
    if (j.is_string())
        for (int i = 0; i < 3; ++i)
            if (j.get<std::string>() == kFlickTypeNames[i]) return static_cast<FlickType>(i);
    return static_cast<FlickType>(j.get<int>());
}

std::string engine::FieldTraits<FlickType>::text(const FlickType& v) {
    return kFlickTypeNames[static_cast<int>(v)];
}

void SemaphoreSystem::on_frame() {
    // Most frames nothing blinks: the frame's time is then not even asked for (it lies on a
    // line of the object no other read of the frame touches).
    if (greenFlicking) run_blink_timer(*this, time().delta);
}

bool SemaphoreSystem::FlipFlicker() {
    currentFlickRate = flickRate;
    bool old = currentFlickerState;
    currentFlickerState = !old;
    return old;
}

void SemaphoreSystem::on_enable() { area_.open(*this); }
void SemaphoreSystem::on_disable() { area_.close(); }
void SemaphoreSystem::on_trigger_enter(const engine::Contact& contact) { area_.enter(contact); }
// Only for a stay raised by hand: those of the physics step are the area's marks.
void SemaphoreSystem::on_trigger_stay(const engine::Contact& contact) {
    sdk::mark_inside_junction(contact, true);
}
void SemaphoreSystem::on_trigger_exit(const engine::Contact& contact) {
    area_.exit(contact);
    sdk::mark_inside_junction(contact, false);
}
