// A pedestrian light: green and red lamps.
#pragma once
#include "traffic/TLGraphicsControl.hpp"

class ViewPeopleSemaphore : public TLGraphicsControl {
  public:
    LightEvent OnPeopleGreenChanged;

    void ChangeGreen(bool greenState) override;
    static void describe(engine::Schema<ViewPeopleSemaphore>& s);
};
