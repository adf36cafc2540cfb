// The reward buttons of the win and fail panels: each asks the ad controller for a rewarded
// ad and, when the player watched it to its reward, grants its bonus (more coins, a skip
// button, nitro, a doubled drift reward). Also brings up the banner when the level starts.
#pragma once
#include <functional>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class uimanager : public engine::Component {
  public:
    engine::ObjectRef odul;                // reward offer panel
    engine::ObjectRef nos;                 // nitro panel
    engine::Ref<engine::Button> failed;    // fail panel reward button
    engine::Ref<engine::Button> levelgec;  // skip-level button
    engine::Ref<engine::Text> paraxdrift;
    engine::Ref<engine::AudioSource> ses;  // reward sound
    engine::Ref<engine::Button> nextwin;   // win panel reward button
    engine::Ref<engine::Text> parax;       // coins won
    engine::Ref<engine::AudioSource> win;  // win sound

    void on_start() override;

    void failedmenu();
    void winmenu();
    void nosshow();
    void NosReward();
    void FailedReward();
    void WINReward();
    void WINRdrift();

    // Completion callbacks of the rewarded ads above.
    void nosreward(bool completed);
    void fall(bool completed);
    void winRW(bool completed);
    void windrift(bool completed);

    static void describe(engine::Schema<uimanager>& s);

  private:
    // Asks for a rewarded ad whose completion goes to `callback` on this panel, if the panel
    // is still there when the ad closes.
    void ShowRewarded(void (uimanager::*callback)(bool));
    void LogClosed(bool completed);
};
