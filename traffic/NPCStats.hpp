// A pedestrian of the city. When a traffic car drives into it, it stops being an animated,
// path-following character and falls as a ragdoll; optionally it is removed after a delay and
// its spawn point is asked for a replacement walker.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Physics.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Sequence.hpp"
#include "engine/Widgets.hpp"
#include "sdk/PopulationWalkers.hpp"

class NPCStats : public engine::Component {
  public:
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::Rigidbody> rigbody;
    engine::Ref<PedestrianWalker> passersby;
    engine::Ref<StandingPeopleController> peopleController;
    bool hit = false;
    bool destroy = false;
    float timeToDestroy = 0;
    float boundsMass = 0;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollElements;
    std::vector<engine::Ref<engine::Collider>> col;

    void on_create() override;
    void on_trigger_enter(const engine::Contact& contact) override;
    void EnablePhysics();
    engine::Sequence DestroyPeople();

    static void describe(engine::Schema<NPCStats>& s);
};
