// The nitro offer: a watched video swaps the offer for the nitro.
#pragma once
#include "monetisation/MediationReward.hpp"

class nosodul : public MediationReward<nosodul> {
  public:
    engine::ObjectRef odul;
    engine::ObjectRef nos;
    static void describe(engine::Schema<nosodul>& s);

  protected:
    void grant() override;
};
