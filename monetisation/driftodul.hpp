// The drift result panel's offer: a watched video doubles the drift reward ("drift").
#pragma once
#include "engine/Widgets.hpp"
#include "monetisation/MediationReward.hpp"

class driftodul : public MediationReward<driftodul> {
  public:
    engine::Ref<engine::Button> odul;
    engine::Ref<engine::Text> parax;
    engine::Ref<engine::AudioSource> ses;
    static void describe(engine::Schema<driftodul>& s);

  protected:
    void grant() override;
};
