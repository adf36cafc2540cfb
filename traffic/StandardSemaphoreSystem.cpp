/*
 * Extends the one-way cycle to five phases, numbered by semState: 1 and 2 for cars, 3 and 4 for
 * arrows, 5 for pedestrians. SetFlow advances the number and selects the way, and the inherited
 * sequences then work on whichever group curCarLights holds.
 */
#include "traffic/StandardSemaphoreSystem.hpp"

void StandardSemaphoreSystem::Setup() {
    OneWaySemaphoreSystem::Setup();
    engine::for_each_set(secondWayCarLights, [&](auto* v) { v->ChangeRed(true); });
    // Must be taken before the first flip, since ChangeSemaphoreState restores the way from it.
    cachedWay = blockFirstWay;
}

void StandardSemaphoreSystem::SelectWay() {
    curCarLights = blockFirstWay ? firstWayCarLights : secondWayCarLights;
}

void StandardSemaphoreSystem::ChangeSemaphoreState() {
    // With a scene value of true, phases 1 to 5 run with true, false, true, false, true; the reset
    // to 0 then brings back true for phase 1.
    if (semState >= 1)
        blockFirstWay = !blockFirstWay;
    else
        blockFirstWay = cachedWay;
    SetFlow();
}

void StandardSemaphoreSystem::SetFlow() {
    semState = (semState + 1) % 6;
    SelectWay();
    if (semState <= 2) {
        flickType = FlickType::CarGreen;
        start_sequence("YellowOn", YellowOn());
    } else if (semState <= 4) {
        flickType = FlickType::Arrow;
        start_sequence("Arrow", Arrow());
    } else {
        flickType = FlickType::PeopleGreen;
        start_sequence("PeopleLights", PeopleLights());
    }
}

engine::Sequence StandardSemaphoreSystem::Arrow() {
    // Red is not touched, so it stays lit beside the arrow.
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrow(true); });
    co_await engine::seconds(arrowTime);
    StartFlick();
}

void StandardSemaphoreSystem::Flick() {
    if (flickType != FlickType::Arrow) {
        OneWaySemaphoreSystem::Flick();
        return;
    }
    bool off = FlipFlicker();
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrowEmission(!off); });
    if (off) ++currentFlickCount;
}

void StandardSemaphoreSystem::EndFlick() {
    // A car phase ends as on a one-way junction.
    if (flickType == FlickType::CarGreen) {
        OneWaySemaphoreSystem::EndFlick();
        return;
    }
    greenFlicking = false;
    if (flickType == FlickType::PeopleGreen) {
        engine::for_each_set(allPeopleLights, [&](auto* v) {
            v->ChangeGreen(false);
            v->ChangeRed(true);
        });
        // Without this reset the step from 5 would wrap to 0, which SetFlow treats as one more car
        // phase.
        semState = 0;
    } else {
        engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrow(false); });
    }
    start_sequence("Red", Red());
}

void StandardSemaphoreSystem::describe(engine::Schema<StandardSemaphoreSystem>& s) {
    describe_standard(s);
}
CURBSIDE_COMPONENT(StandardSemaphoreSystem)
// Its zone marks whoever is inside once a step.
[[maybe_unused]] static const bool standardSemaphoreSystem_stays_kept =
    sdk::without_step_stays<StandardSemaphoreSystem>();
