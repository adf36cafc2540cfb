// The menu's big coin offer: a watched video adds 10000 coins through the wallet.
#pragma once
#include "monetisation/MediationReward.hpp"

class TestAds : public MediationReward<TestAds> {
  public:
    static void describe(engine::Schema<TestAds>& s);

  protected:
    void grant() override;
};
