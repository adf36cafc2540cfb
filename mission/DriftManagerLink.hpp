// Beside a drift course's manager: the player's vehicle is spawned by the level (or brought
// along from the city), so the course cannot name it in its scene. Once the vehicle is there
// this hands it the manager (to its controller's slide report, or a kit truck's skid-mark
// wheels, and to its wall-hit component) and points the manager's ground ray at the
// vehicle's "DriftSpot".
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "mission/DriftManager.hpp"

class DriftManagerLink : public engine::Component {
  public:
    engine::Ref<DriftManager> manager;
    bool linked = false;  // runtime: the vehicle has been handed the manager

    void on_start() override { link(); }
    void on_frame() override {
        if (!linked) link();
    }
    static void describe(engine::Schema<DriftManagerLink>& s);

  private:
    void link();
};
