/*
 * Runs the junction's four phases as a chain of timed sequences. SetFlow starts the sequence for
 * semState; when its wait is over, StartFlick sets greenFlicking and on_frame runs the blink timer
 * until EndFlick clears the flag and starts the closing sequence. Red is the last link: after
 * redTime it advances semState and calls SetFlow again. The sequences, Flick and EndFlick share
 * curCarLights, the way being served, so it must be chosen before they run. The trigger handlers
 * stand apart from this cycle and pass contacts to the junction area.
 */
#include "traffic/TSemaphoreSystem.hpp"

#include "engine/Time.hpp"
#include "sdk/Population.hpp"
#include "traffic/BlinkTimer.hpp"

// Defined in this source file, so the template can only be used here. fn gets a reference to the
// light itself, the first crossing's before the second's.
template <class Fn>
void TSemaphoreSystem::each_people_light(Fn fn) {
    engine::for_each_set(firstWayPeopleLights, [&](auto* v) { fn(*v); });
    engine::for_each_set(secondWayPeopleLights, [&](auto* v) { fn(*v); });
}

// The later steps rely on this red: Arrow does not touch it, so the side way's cars keep it lit
// through their arrow phase.
void TSemaphoreSystem::on_create() {
    engine::for_each_set(firstWayCarLights, [&](auto* v) { v->ChangeRed(true); });
    engine::for_each_set(secondWayCarLights, [&](auto* v) { v->ChangeRed(true); });
    each_people_light([](ViewPeopleSemaphore& v) { v.ChangeRed(true); });
}

void TSemaphoreSystem::on_frame() {
    // Most frames nothing blinks: the frame's time is then not even asked for (it lies on a
    // line of the object no other read of the frame touches).
    if (greenFlicking) run_blink_timer(*this, time().delta);
}

void TSemaphoreSystem::on_enable() { area_.open(*this); }
void TSemaphoreSystem::on_disable() { area_.close(); }
void TSemaphoreSystem::on_trigger_enter(const engine::Contact& contact) { area_.enter(contact); }
// Only for a stay raised by hand: those of the physics step are the area's marks.
void TSemaphoreSystem::on_trigger_stay(const engine::Contact& contact) {
    sdk::mark_inside_junction(contact, true);
}
// Leaving also writes the mark as false, the counterpart of the true written by a stay.
void TSemaphoreSystem::on_trigger_exit(const engine::Contact& contact) {
    area_.exit(contact);
    sdk::mark_inside_junction(contact, false);
}

// Phase 1 selects no lights: it goes on with the through way chosen in phase 0. A semState outside
// 0 to 3 starts no sequence, and the cycle then stands still.
void TSemaphoreSystem::SetFlow() {
    switch (semState) {
        case 0:
            curCarLights = firstWayCarLights;
            start_sequence("YellowOn", YellowOn());
            break;
        case 1:
            start_sequence("Arrow", Arrow());
            break;
        case 2:
            curCarLights = secondWayCarLights;
            start_sequence("Arrow", Arrow());
            break;
        case 3:
            start_sequence("PeopleLights", PeopleLights());
            break;
        default:
            break;
    }
}

void TSemaphoreSystem::ChangeSemaphoreState() {
    // Wraps after the crossings' phase: 2 gives 3, and 3 gives 4 % 4 = 0.
    semState = (semState + 1) % 4;
    SetFlow();
}

void TSemaphoreSystem::StartFlick() {
    greenFlicking = true;
    // Without this the dark spells of the previous phase would count towards this one.
    currentFlickCount = 0;
    currentFlickRate = flickRate;
}

// One toggle of the lamps that blink in this phase. Only a toggle to dark is counted: from
// currentFlickerState false, the first call lights the lamps and leaves the count at 0, the second
// darkens them and makes it 1, the fourth makes it 2.
void TSemaphoreSystem::Flick() {
    currentFlickRate = flickRate;
    bool old = currentFlickerState;
    currentFlickerState = !old;
    bool on = !old;
    switch (semState) {
        case 0:
            engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeGreenEmission(on); });
            engine::for_each_set(secondWayPeopleLights,
                                 [&](auto* v) { v->ChangeGreenEmission(on); });
            break;
        case 1:
        case 2:
            engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrowEmission(on); });
            break;
        case 3:
            // Here the blinking is announced: crossing sides follow the lamp.
            each_people_light([on](ViewPeopleSemaphore& v) { v.ChangeGreen(on); });
            break;
        default:
            break;
    }
    if (old) ++currentFlickCount;
}

// Clearing the flag keeps on_frame from running the timer again. The lamps are then switched with
// the announcing calls, so the sides learn that green or arrow is over, whichever state the last
// toggle left.
void TSemaphoreSystem::EndFlick() {
    greenFlicking = false;
    switch (semState) {
        case 0:
            engine::for_each_set(curCarLights, [&](auto* v) {
                v->ChangeGreen(false);
                v->ChangeYellow(true);
            });
            engine::for_each_set(secondWayPeopleLights, [&](auto* v) {
                v->ChangeGreen(false);
                v->ChangeRed(true);
            });
            start_sequence("YellowOff", YellowOff());
            break;
        case 1:
        case 2:
            engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrow(false); });
            start_sequence("Red", Red());
            break;
        case 3:
            each_people_light([](ViewPeopleSemaphore& v) {
                v.ChangeGreen(false);
                v.ChangeRed(true);
            });
            start_sequence("Red", Red());
            break;
        default:
            break;
    }
}

// Red is left on, so red and yellow shine together until Green puts both out.
engine::Sequence TSemaphoreSystem::YellowOn() {
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(true); });
    co_await engine::seconds(yellowTime);
    start_sequence("Green", Green());
}

engine::Sequence TSemaphoreSystem::Green() {
    engine::for_each_set(curCarLights, [&](auto* v) {
        v->ChangeRed(false);
        v->ChangeYellow(false);
        v->ChangeGreen(true);
    });
    engine::for_each_set(secondWayPeopleLights, [&](auto* v) {
        v->ChangeRed(false);
        v->ChangeGreen(true);
    });
    co_await engine::seconds(greenTime);
    StartFlick();
}

// Serves phases 1 and 2 alike; curCarLights decides which way gets the arrow.
engine::Sequence TSemaphoreSystem::Arrow() {
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeArrow(true); });
    co_await engine::seconds(arrowTime);
    StartFlick();
}

engine::Sequence TSemaphoreSystem::PeopleLights() {
    each_people_light([](ViewPeopleSemaphore& v) {
        v.ChangeRed(false);
        v.ChangeGreen(true);
    });
    co_await engine::seconds(peopleTime);
    StartFlick();
}

engine::Sequence TSemaphoreSystem::YellowOff() {
    // EndFlick has already lit the yellow; setting it again is harmless, since yellow has no event
    // to raise.
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(true); });
    co_await engine::seconds(yellowTime);
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeYellow(false); });
    start_sequence("Red", Red());
}

// The common end of all four phases. After phase 3 curCarLights still holds the side way, whose
// red is already lit, so there only the wait matters.
engine::Sequence TSemaphoreSystem::Red() {
    engine::for_each_set(curCarLights, [&](auto* v) { v->ChangeRed(true); });
    co_await engine::seconds(redTime);
    ChangeSemaphoreState();
}

// The running state is described along with the settings; the junction area is not.
void TSemaphoreSystem::describe(engine::Schema<TSemaphoreSystem>& s) {
    s.field("semState", &TSemaphoreSystem::semState)
        .field("currentFlickCount", &TSemaphoreSystem::currentFlickCount)
        .field("currentFlickRate", &TSemaphoreSystem::currentFlickRate)
        .field("greenFlicking", &TSemaphoreSystem::greenFlicking)
        .field("currentFlickerState", &TSemaphoreSystem::currentFlickerState)
        .field("curCarLights", &TSemaphoreSystem::curCarLights)
        .field("firstWayCarLights", &TSemaphoreSystem::firstWayCarLights)
        .field("secondWayCarLights", &TSemaphoreSystem::secondWayCarLights)
        .field("firstWayPeopleLights", &TSemaphoreSystem::firstWayPeopleLights)
        .field("secondWayPeopleLights", &TSemaphoreSystem::secondWayPeopleLights)
        .field("greenTime", &TSemaphoreSystem::greenTime)
        .field("yellowTime", &TSemaphoreSystem::yellowTime)
        .field("redTime", &TSemaphoreSystem::redTime)
        .field("peopleTime", &TSemaphoreSystem::peopleTime)
        .field("flickRate", &TSemaphoreSystem::flickRate)
        .field("arrowTime", &TSemaphoreSystem::arrowTime)
        .field("maxFlickCount", &TSemaphoreSystem::maxFlickCount);
}
CURBSIDE_COMPONENT(TSemaphoreSystem)
// Its zone marks whoever is inside once a step.
[[maybe_unused]] static const bool tSemaphoreSystem_stays_kept =
    sdk::without_step_stays<TSemaphoreSystem>();
