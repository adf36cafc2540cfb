/*
 * Runs the light cycle as a chain of sequences, each of which waits and then starts the next step.
 * SetFlow opens a phase, StartFlick hands it to the blink timer of the base class, and EndFlick
 * leads through Red to ChangeSemaphoreState, which opens the following phase. The sequences read
 * curCarLights again after each wait, so that list may change only between phases. Derived
 * controllers reuse the chain by overriding single steps.
 */
#include "traffic/OneWaySemaphoreSystem.hpp"

void OneWaySemaphoreSystem::Setup() {
    engine::for_each_set(firstWayCarLights, [&](auto* v) { v->ChangeRed(true); });
    engine::for_each_set(allPeopleLights, [&](auto* v) { v->ChangeRed(true); });
    // A copy of the list of references, so pointing the cycle at another group leaves
    // firstWayCarLights intact.
    curCarLights = firstWayCarLights;
}

void OneWaySemaphoreSystem::SetFlow() {
    if (peopleSemaphoreState) {
        flickType = FlickType::PeopleGreen;
        start_sequence("PeopleLights", PeopleLights());
    } else {
        flickType = FlickType::CarGreen;
        start_sequence("YellowOn", YellowOn());
    }
}

void OneWaySemaphoreSystem::ChangeSemaphoreState() {
    // The flip comes before SetFlow; on_start calls SetFlow directly, so the scene value picks the
    // opening phase.
    peopleSemaphoreState = !peopleSemaphoreState;
    SetFlow();
}

void OneWaySemaphoreSystem::StartFlick() {
    greenFlicking = true;
    currentFlickCount = 0;
    // The first toggle comes one full flickRate after the steady green ends.
    currentFlickRate = flickRate;
}

void OneWaySemaphoreSystem::GreenGlow(bool on) {
    if (flickType == FlickType::CarGreen) {
        engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeGreenEmission(on); });
    } else if (flickType == FlickType::PeopleGreen) {
        engine::for_each_set(allPeopleLights, [&](auto* v) { v->ChangeGreenEmission(on); });
    }
}

void OneWaySemaphoreSystem::Flick() {
    if (FlipFlicker()) {
        GreenGlow(false);
        // Only toggles that switch the glow off are counted: starting from a false toggle state,
        // four toggles go on, off, on, off and count 2.
        ++currentFlickCount;
    } else {
        // The first toggle of a phase lights a glow that is already lit.
        GreenGlow(true);
    }
}

void OneWaySemaphoreSystem::EndFlick() {
    // Stops on_frame from running the blink timer while the closing sequences wait.
    greenFlicking = false;
    if (flickType == FlickType::PeopleGreen) {
        engine::for_each_set(allPeopleLights, [&](auto* v) {
            v->ChangeGreen(false);
            v->ChangeRed(true);
        });
        start_sequence("Red", Red());
    } else if (flickType == FlickType::CarGreen) {
        engine::for_each_set(curCarLights, [&](auto* v) {
            v->ChangeGreen(false);
            v->ChangeYellow(true);
        });
        start_sequence("YellowOff", YellowOff());
    }
}

engine::Sequence OneWaySemaphoreSystem::YellowOn() {
    // Red is left lit here, so red and yellow show together until Green clears both.
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(true); });
    co_await engine::seconds(yellowTime);
    start_sequence("Green", Green());
}

engine::Sequence OneWaySemaphoreSystem::Green() {
    engine::for_each_set(curCarLights, [&](auto* v) {
        v->ChangeRed(false);
        v->ChangeYellow(false);
        v->ChangeGreen(true);
    });
    co_await engine::seconds(greenTime);
    StartFlick();
}

engine::Sequence OneWaySemaphoreSystem::YellowOff() {
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(true); });
    co_await engine::seconds(yellowTime);
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(false); });
    start_sequence("Red", Red());
}

engine::Sequence OneWaySemaphoreSystem::Red() {
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeRed(true); });
    co_await engine::seconds(redTime);
    // A virtual call, so a derived controller decides here what follows. With yellowTime 2,
    // greenTime 10 and redTime 3, a car phase reaches this point after 2 + 10 + 2 + 3 = 17 seconds
    // plus the blinking.
    ChangeSemaphoreState();
}

engine::Sequence OneWaySemaphoreSystem::PeopleLights() {
    engine::for_each_set(allPeopleLights, [&](auto* v) {
        v->ChangeRed(false);
        v->ChangeGreen(true);
    });
    co_await engine::seconds(peopleTime);
    StartFlick();
}

void OneWaySemaphoreSystem::describe(engine::Schema<OneWaySemaphoreSystem>& s) {
    describe_one_way(s);
}
CURBSIDE_COMPONENT(OneWaySemaphoreSystem)
// Its zone marks whoever is inside once a step.
[[maybe_unused]] static const bool oneWaySemaphoreSystem_stays_kept =
    sdk::without_step_stays<OneWaySemaphoreSystem>();
