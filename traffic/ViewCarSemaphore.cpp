/*
 * Adds yellow and arrow lamps to the shared green and red ones. Green and arrow switch the lamp
 * first and then raise their event, so subscribers run with the lamp already changed.
 */
#include "traffic/ViewCarSemaphore.hpp"

void ViewCarSemaphore::Setup() {
    TLGraphicsControl::Setup();
    yellowMat = lamp_glass(mshY);
    arrowMat = lamp_glass(mshA);
}

void ViewCarSemaphore::ChangeGreen(bool greenState) {
    TLGraphicsControl::ChangeGreen(greenState);
    OnCarGreenChanged.raise(greenState);
}

void ViewCarSemaphore::ChangeYellow(bool yellowState) {
    glow(yellowMat, mshY, yellowState, &yellowG);
}

// The event is raised on every call, even when the value is the same as before.
void ViewCarSemaphore::ChangeArrow(bool arrowState) {
    glow(arrowMat, mshA, arrowState, &arrowG);
    OnArrowChanged.raise(arrowState);
}

// Passes no glow texture and raises no event.
void ViewCarSemaphore::ChangeArrowEmission(bool state) { glow(arrowMat, mshA, state, nullptr); }

void ViewCarSemaphore::describe(engine::Schema<ViewCarSemaphore>& s) {
    describe_lamps(s);
    s.field("yellowMat", &ViewCarSemaphore::yellowMat)
        .field("arrowMat", &ViewCarSemaphore::arrowMat)
        .field("yellowG", &ViewCarSemaphore::yellowG)
        .field("arrowG", &ViewCarSemaphore::arrowG)
        .field("mshY", &ViewCarSemaphore::mshY)
        .field("mshA", &ViewCarSemaphore::mshA);
}
CURBSIDE_COMPONENT(ViewCarSemaphore)
