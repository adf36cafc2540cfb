/*
 * Gathers a pedestrian's parts on creation, then waits for a trigger contact tagged Car. The first
 * such contact hands the body over from animation to physics, and if destroy is set it also starts
 * a delayed removal. That removal uses the walker's path and index to ask a spawn point for a
 * replacement before the object goes.
 */
#include "traffic/NPCStats.hpp"

#include <memory>

#include "engine/Runtime.hpp"
#include "traffic/MovePathParams.hpp"

void NPCStats::on_create() {
    rigbody = engine::Ref<engine::Rigidbody>(object().get<engine::Rigidbody>());
    anim = engine::Ref<engine::Animator>(object().get<engine::Animator>());
    passersby = engine::Ref<PedestrianWalker>(object().get<PedestrianWalker>());
    peopleController =
        engine::Ref<StandingPeopleController>(object().get<StandingPeopleController>());

    std::vector<engine::Rigidbody*> bodies;
    object().get_all_in_children<engine::Rigidbody>(bodies);
    for (auto* b : bodies) ragdollElements.emplace_back(b);

    if (auto* b = rigbody.get()) b->set_mass(boundsMass);
    // Null references are skipped; every body found gets the same mass, not a share of it.
    for (const auto& e : ragdollElements)
        if (auto* b = e.get()) b->set_mass(boundsMass);
}

void NPCStats::on_trigger_enter(const engine::Contact& contact) {
    if (contact.other_tag() == "Car" && !hit) EnablePhysics();
}

void NPCStats::EnablePhysics() {
    // Set before anything else, so that further car contacts fail the test in on_trigger_enter and
    // the switch runs once.
    hit = true;
    for (const auto& e : ragdollElements)
        if (auto* b = e.get()) b->set_kinematic(false);
    for (const auto& c : col)
        if (auto* collider = c.get()) collider->remove();
    if (auto* b = rigbody.get()) b->remove();
    if (auto* a = anim.get()) a->set_enabled(false);
    // The walker is only disabled, not removed, because DestroyPeople still reads its path and
    // index after the delay.
    if (auto* w = passersby.get()) w->set_enabled(false);
    if (auto* p = peopleController.get()) p->set_enabled(false);
    if (destroy) start_sequence("DestroyPeople", DestroyPeople());
}

engine::Sequence NPCStats::DestroyPeople() {
    co_await engine::seconds(timeToDestroy);
    // A pedestrian without a walker skips the request and the log, and is simply destroyed.
    if (auto* w = passersby.get()) {
        WalkPath* path = w->walkPath.get();
        int i = w->pathIndex;
        // A walker whose index names no spawn point is still removed, only without a replacement.
        SpawnPoint* spawn = nullptr;
        // With 4 spawn points, indices 0 to 3 pass; -1 and 4 leave spawn null.
        if (path && i >= 0 && i < static_cast<int>(path->spawnPoints.size()))
            spawn = path->spawnPoints[i].get();
        if (spawn)
            spawn->AddRequest(std::make_shared<MovePathParams>());
        else
            log().error("NPCStats " + object().path() +
                        ": no spawn point to ask for a replacement");
    }
    runtime().destroy(&object());
}

void NPCStats::describe(engine::Schema<NPCStats>& s) {
    s.field("anim", &NPCStats::anim)
        .field("rigbody", &NPCStats::rigbody)
        .field("passersby", &NPCStats::passersby)
        .field("peopleController", &NPCStats::peopleController)
        .field("hit", &NPCStats::hit)
        .field("destroy", &NPCStats::destroy)
        .field("timeToDestroy", &NPCStats::timeToDestroy)
        .field("boundsMass", &NPCStats::boundsMass)
        .field("ragdollElements", &NPCStats::ragdollElements)
        .field("col", &NPCStats::col);
}
CURBSIDE_COMPONENT(NPCStats)
