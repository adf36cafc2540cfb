/*
 * Switches the green lamp through the base class, then tells the subscribers the new value.
 */
#include "traffic/ViewPeopleSemaphore.hpp"

void ViewPeopleSemaphore::ChangeGreen(bool greenState) {
    TLGraphicsControl::ChangeGreen(greenState);
    OnPeopleGreenChanged.raise(greenState);
}

void ViewPeopleSemaphore::describe(engine::Schema<ViewPeopleSemaphore>& s) { describe_lamps(s); }
CURBSIDE_COMPONENT(ViewPeopleSemaphore)
