// A parked car of a parking level: counts collisions like any obstacle, and each counted
// hit also sets off its alarm (blinking lights and its own sound).
#pragma once
#include <vector>

#include "engine/Widgets.hpp"
#include "mission/CollisionItem.hpp"

class CollisionItemCar : public CollisionItem {
  public:
    std::vector<engine::Ref<engine::Light>> AlarmLights;
    float AlarmDelay = 1.0f;

    static void describe(engine::Schema<CollisionItemCar>& s);

  protected:
    void OnCounted() override;

  private:
    engine::Sequence AlarmLoop();
};
