// The coin offer of a car level's success panel: a watched video adds 1000 coins and shows
// "2000" as the level's takings; the offer button is then spent.
#pragma once
#include "engine/Widgets.hpp"
#include "monetisation/MediationReward.hpp"

class levelpara : public MediationReward<levelpara> {
  public:
    engine::Ref<engine::Button> odul;
    engine::Ref<engine::Text> parax;
    engine::Ref<engine::AudioSource> ses;
    static void describe(engine::Schema<levelpara>& s);

  protected:
    void grant() override;
};
