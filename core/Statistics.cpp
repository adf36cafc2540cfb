/*
 * Copies saved counters from the store into text widgets and a slider, once for each LoadState
 * call, and writes nothing back.
 */
#include "core/Statistics.hpp"

#include <string>

#include "engine/Runtime.hpp"

namespace {

// An empty reference is skipped, so a panel may leave out some of the texts.
void show(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (auto* t = text.get()) t->text = value;
}

// Below min gives min, above max gives max, tested in that order.
float clamp_between(float v, float min, float max) {
    if (v < min) return min;
    if (v > max) return max;
    return v;
}

}  // namespace

void Statistics::LoadState() {
    auto& s = store();
    show(TotalPassed, std::to_string(s.get_int("TotalPassed")));
    show(TotalFailed, std::to_string(s.get_int("TotalFailed")));
    show(PassedLevels, std::to_string(s.get_int("PassedLevels")));
    show(TotalCollisions, std::to_string(s.get_int("TotalCollisions")));
    show(TotalScores, std::to_string(s.get_int("Coins")) + " $");
    // Without a slider the XP text stays unchanged too, since it is taken from the slider's value.
    auto* slider = levelXP.get();
    if (!slider) return;
    slider->set_value(static_cast<float>(s.get_int("LevelXP")));
    // Limits what the slider now holds: with maxValue 100, a stored 130 ends as 100, and the text
    // below shows that same figure.
    slider->set_value(clamp_between(slider->value, 0, slider->maxValue));
    show(levelXpTXT, engine::number_text(slider->value));
}

void Statistics::describe(engine::Schema<Statistics>& s) {
    s.field("TotalPassed", &Statistics::TotalPassed)
        .field("TotalFailed", &Statistics::TotalFailed)
        .field("PassedLevels", &Statistics::PassedLevels)
        .field("TotalCollisions", &Statistics::TotalCollisions)
        .field("TotalScores", &Statistics::TotalScores)
        .field("levelXpTXT", &Statistics::levelXpTXT)
        .field("levelXP", &Statistics::levelXP)
        .handler("LoadState", &Statistics::LoadState);
}

CURBSIDE_COMPONENT(Statistics)
