// Judges a sniper level: every target down wins; a civilian hit, an empty rifle with targets
// left, or the clock running out loses. The people are the SniperTarget objects below this
// component's object. The outcome shows once; the rifle is then put down.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "mission/SniperScope.hpp"

class SniperMission : public engine::Component {
  public:
    engine::Ref<SniperScope> scope;
    float timeLimit = 60;                   // seconds
    engine::Ref<engine::Text> timeText;     // seconds left
    engine::Ref<engine::Text> targetsText;  // targets left
    engine::ObjectRef finish;               // success panel
    engine::ObjectRef failmenu;             // failure panel
    engine::Ref<engine::Text> reasonText;   // why the level was lost
    std::string title;                      // this level's mission line
    engine::Ref<engine::Text> titleText;

    float timeLeft = 0;
    bool over = false;

    void on_create() override;
    void on_frame() override;
    static void describe(engine::Schema<SniperMission>& s);

  private:
    void end(bool won, const char* why);
};
