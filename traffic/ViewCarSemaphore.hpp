// A car traffic light: green, red, yellow and turn-arrow lamps.
#pragma once
#include "traffic/TLGraphicsControl.hpp"

class ViewCarSemaphore : public TLGraphicsControl {
  public:
    // Both glasses are set by Setup from slot 1 of mshY and mshA, replacing any earlier value.
    engine::MaterialRef yellowMat;
    engine::MaterialRef arrowMat;
    std::string yellowG;
    std::string arrowG;
    engine::Ref<engine::MeshRenderer> mshY;
    engine::Ref<engine::MeshRenderer> mshA;
    // Raised by ChangeGreen; blinking through ChangeGreenEmission leaves it silent.
    LightEvent OnCarGreenChanged;
    LightEvent OnArrowChanged;

    void Setup() override;
    void ChangeGreen(bool greenState) override;
    void ChangeYellow(bool yellowState);
    void ChangeArrow(bool arrowState);
    void ChangeArrowEmission(bool state);

    static void describe(engine::Schema<ViewCarSemaphore>& s);
};
