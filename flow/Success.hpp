// The buttons of the outcome panels (success, failure) and of the pause menu in every mode
// scene, plus the tutorial's scene-to-scene navigation. Progress lives in the store; each
// advance handler raises the mode's keys and replays the mode scene, whose loader then
// switches on the level with the new index.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "mission/ParkingManager.hpp"

class Success : public engine::Component {
  public:
    engine::Ref<engine::Text> LoadingTXT;
    engine::Ref<ParkingManager> manager;  // for its help object
    std::string garageName = "Garage";

    void on_start() override;

    // Car mode.
    void Continue();
    void Continuefinish();
    void arabasonlevel();
    // Plane mode.
    void contuneucak();
    void ucaksonlevel();
    // Sniper mode.
    void contuneuoyun();
    void levelsniperson();

    void Retry();
    void Exit();
    void durdur();
    void devam();
    void ActiveHelper();

    // Tutorial.
    void kays();
    void egitim1();
    void egitim2();
    void egitim3();
    void egitim4();
    void egitim5();
    void egitim6();

    static void describe(engine::Schema<Success>& s);

  private:
    engine::Sequence FirstFrame();
    void Interstitial();
    void Raise(const char* key);
    void Reload();
    void Flush();
};
