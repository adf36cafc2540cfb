// A plane level: fly through the rings in their order, then land in the landing zone before
// the time runs out. A crash (the plane's own: an obstacle, a stall into the ground, a hard or
// off-runway touchdown) or the end of the time shows the failure panel; a landing in the zone
// with every ring passed shows the success panel. Either way the plane's controls let go.
//
// Only the next ring is shown; the plane passes it while flying inside its box collider. The
// last level shows `lastLevelButton` on the success panel instead of `continueButton`.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/PlaneController.hpp"

class PlaneCourse : public engine::Component {
  public:
    engine::Ref<PlaneController> plane;
    std::vector<engine::ObjectRef> rings;  // in flying order; each has a box collider
    engine::ObjectRef landingZone;         // its box collider: where the landing counts
    float timeLimit = 120;                 // seconds
    engine::Ref<engine::Text> timeText;
    engine::Ref<engine::Text> ringsText;
    engine::ObjectRef finish;  // success panel
    engine::ObjectRef failed;  // failure panel
    engine::ObjectRef continueButton;
    engine::ObjectRef lastLevelButton;
    bool lastLevel = false;

    // --- runtime ---
    int passed = 0;      // rings flown through
    float timeLeft = 0;  // seconds
    bool over = false;   // won or lost

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<PlaneCourse>& s);

  private:
    void ShowTime();
    void ShowRings();
    void Win();
    void Lose(const char* why);
};
