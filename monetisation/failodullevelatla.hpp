// The failure panel's offer: a watched video unlocks the go-to-next-level button.
#pragma once
#include "engine/Widgets.hpp"
#include "monetisation/MediationReward.hpp"

class failodullevelatla : public MediationReward<failodullevelatla> {
  public:
    engine::Ref<engine::Button> odul;
    engine::Ref<engine::Button> levelgec;
    engine::Ref<engine::AudioSource> ses;
    static void describe(engine::Schema<failodullevelatla>& s);

  protected:
    void grant() override;
};
