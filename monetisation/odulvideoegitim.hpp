// The menu's drift-course offer, and the start of advertising: one second after it starts it
// asks the ad controller for its first banner, app-open, rewarded and interstitial loads
// (again at every start of its scene). A watched (or closed) rewarded ad hides the prompt and
// unlocks the drift button. gecisac and InterstitialClosed do nothing.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class odulvideoegitim : public engine::Component {
  public:
    engine::ObjectRef reklamizle;       // the prompt to watch an ad
    engine::Ref<engine::Button> drift;  // unlocked by the ad

    void on_start() override;
    engine::Sequence LoadAds();
    void bannergizle();
    void rewardads_show();
    void gecisac() {}
    void InterstitialClosed(const std::string&) {}
    void CompleteMethod(bool completed);
    static void describe(engine::Schema<odulvideoegitim>& s);
};
