// A two-way junction whose turn arrow lights together with the green, so that a way's straight
// and turning traffic move at once: first way, second way, pedestrians, each phase ending with
// its red interval.
#pragma once
#include "traffic/StandardSemaphoreSystem.hpp"

class TogetherArrowSemaphoreSystem : public StandardSemaphoreSystem {
  public:
    void SetFlow() override;
    void Flick() override;
    void EndFlick() override;
    engine::Sequence Green() override;

    static void describe(engine::Schema<TogetherArrowSemaphoreSystem>& s);
};
