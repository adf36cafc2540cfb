// On a drift course's walls: hitting one loses the points of the slide in progress (the
// banked points stay).
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "mission/DriftManager.hpp"

class DriftCollision : public engine::Component {
  public:
    engine::Ref<DriftManager> manager;  // found at start
    std::string cornerTag = "Wall";

    void on_start() override;
    void on_collision(const engine::Contact& c) override;
    static void describe(engine::Schema<DriftCollision>& s);
};
