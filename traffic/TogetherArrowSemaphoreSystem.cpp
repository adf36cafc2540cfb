/*
 * Changes the standard junction so that green and arrow are switched, blinked and ended as one.
 * SetFlow records in flickType which lamps the phase will blink, and Flick and EndFlick branch on
 * it later, handing the pedestrian case to the base classes.
 */
#include "traffic/TogetherArrowSemaphoreSystem.hpp"

void TogetherArrowSemaphoreSystem::SetFlow() {
    // Advanced first, so SelectWay and the test below see the new phase: a semState of 2 becomes 3
    // and starts the pedestrians.
    semState = (semState + 1) % 4;
    SelectWay();
    if (semState == 3) {
        flickType = FlickType::PeopleGreen;
        start_sequence("PeopleLights", PeopleLights());
    } else {
        flickType = FlickType::CarGreen;
        start_sequence("YellowOn", YellowOn());
    }
}

engine::Sequence TogetherArrowSemaphoreSystem::Green() {
    engine::for_each_set(curCarLights, [&](auto* v) {
        v->ChangeRed(false);
        v->ChangeYellow(false);
        v->ChangeGreen(true);
        v->ChangeArrow(true);
    });
    co_await engine::seconds(greenTime);
    StartFlick();
}

void TogetherArrowSemaphoreSystem::Flick() {
    if (flickType != FlickType::CarGreen) {
        OneWaySemaphoreSystem::Flick();
        return;
    }
    // True when this toggle darkens the lamps, hence the negation below; only dark toggles are
    // counted.
    bool off = FlipFlicker();
    engine::for_each_set(curCarLights, [&](auto* v) {
        v->ChangeGreenEmission(!off);
        v->ChangeArrowEmission(!off);
    });
    if (off) ++currentFlickCount;
}

void TogetherArrowSemaphoreSystem::EndFlick() {
    // The pedestrian phase ends as on the standard junction.
    if (flickType == FlickType::PeopleGreen) {
        StandardSemaphoreSystem::EndFlick();
        return;
    }
    // Cleared before the type is checked, so blinking stops even for a type that starts no further
    // sequence.
    greenFlicking = false;
    if (flickType != FlickType::CarGreen) return;
    engine::for_each_set(curCarLights, [&](auto* v) {
        v->ChangeGreen(false);
        v->ChangeArrow(false);
        v->ChangeYellow(true);
    });
    start_sequence("YellowOff", YellowOff());
}

// This junction has no fields of its own to add.
void TogetherArrowSemaphoreSystem::describe(engine::Schema<TogetherArrowSemaphoreSystem>& s) {
    describe_standard(s);
}
CURBSIDE_COMPONENT(TogetherArrowSemaphoreSystem)
// Its zone marks whoever is inside once a step.
[[maybe_unused]] static const bool togetherArrowSemaphoreSystem_stays_kept =
    sdk::without_step_stays<TogetherArrowSemaphoreSystem>();
