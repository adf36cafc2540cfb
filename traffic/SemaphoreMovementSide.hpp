// One approach of a light-controlled junction. It keeps three permissions from the events of
// the lights facing it (cars straight, cars turning, pedestrians crossing), and its trigger over
// the crosswalk tracks the pedestrians on it and marks cars, bicycles and pedestrians as inside
// the junction. The population reads it through sdk::CrossingSide.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Sequence.hpp"
#include "sdk/Population.hpp"
#include "sdk/PopulationWalkers.hpp"
#include "sdk/PopulationZones.hpp"
#include "traffic/ViewCarSemaphore.hpp"
#include "traffic/ViewPeopleSemaphore.hpp"

class SemaphoreMovementSide : public engine::Component, public sdk::CrossingSide {
  public:
    std::vector<engine::Ref<PedestrianWalker>> passersbies;  // in order of entry
    bool arrowMoveState = false;
    bool forwardMoveState = false;
    bool peopleMoveState = false;
    bool flicker = false;  // read by the traffic cars; nothing sets it
    std::vector<engine::Ref<ViewCarSemaphore>> carSemaphores;
    std::vector<engine::Ref<ViewPeopleSemaphore>> peopleSemaphores;

    bool ArrowMoveState() const { return arrowMoveState; }
    bool ForwardMoveState() const { return forwardMoveState; }
    bool PeopleMoveState() const { return peopleMoveState; }
    int PassersbiesOnCrosswalk() const { return static_cast<int>(passersbies.size()); }

    // The permissions are published for the cars and walkers on every change (the three
    // fields are written only here and by the scene).
    void ChangeForwardMoveState(bool state) {
        forwardMoveState = state;
        republish(permits_now());
    }
    void ChangeArrowMoveState(bool state) {
        arrowMoveState = state;
        republish(permits_now());
    }
    void ChangePeopleMoveState(bool state) {
        peopleMoveState = state;
        republish(permits_now());
    }
    void field_assigned() { republish(permits_now()); }
    bool IsPassersbiesMoving() const;
    engine::Sequence StopInside(engine::Ref<PedestrianWalker> walker);

    void on_create() override;
    void on_enable() override;
    void on_disable() override;
    void on_trigger_enter(const engine::Contact& contact) override;
    void on_trigger_stay(const engine::Contact& contact) override;
    void on_trigger_exit(const engine::Contact& contact) override;

    // sdk::CrossingSide
    bool cars_forward_allowed() const override { return ForwardMoveState(); }
    bool cars_turn_allowed() const override { return ArrowMoveState(); }
    bool people_allowed() const override { return PeopleMoveState(); }
    bool blinking() const override { return flicker; }
    int people_on_crosswalk() const override { return PassersbiesOnCrosswalk(); }
    engine::Vec3 side_position() const override;
    const engine::SceneObject* placed_on() const override { return &object(); }

    static void describe(engine::Schema<SemaphoreMovementSide>& s);

  private:
    sdk::SidePermits permits_now() const {
        return {forwardMoveState, arrowMoveState, peopleMoveState};
    }
    // The walker above an object in the trigger, as found at that hierarchy generation: the
    // same pedestrians stand in the trigger step after step.
    PedestrianWalker* walker_of(engine::SceneObject* object);
    struct Seen {
        engine::SceneObject* object;
        PedestrianWalker* walker;
    };
    std::vector<Seen> seen_;
    std::uint64_t seen_generation_ = ~std::uint64_t{0};
    // Who is on the crosswalk, for the marks of every step (the physics step tells the side
    // of no stays).
    sdk::JunctionZone zone_{&peopleMoveState};
};
