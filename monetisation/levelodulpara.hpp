// The skip offer: a watched video moves the car mode on to the next level and reloads the
// scene, whose loader starts that level.
#pragma once
#include "monetisation/MediationReward.hpp"

class levelodulpara : public MediationReward<levelodulpara> {
  public:
    static void describe(engine::Schema<levelodulpara>& s);

  protected:
    void grant() override;
};
