// The menu's tutorial offer through the ad controller: a watched (or closed) rewarded ad
// hides the prompt, unlocks the highway button and has the tutorial gate check again.
// Its start step, gecisac and InterstitialClosed do nothing; nothing is granted when the
// controller has no ad to show, as its callback then never comes.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class odulotoyol : public engine::Component {
  public:
    engine::ObjectRef reklamizle;        // the prompt to watch an ad
    engine::Ref<engine::Button> otoyol;  // unlocked by the ad

    void bannergizle();
    void rewardads_show();
    void gecisac() {}
    void InterstitialClosed(const std::string&) {}
    void CompleteMethod(bool completed);
    static void describe(engine::Schema<odulotoyol>& s);
};
