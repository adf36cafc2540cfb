#include "traffic/SemaphoreSystem.hpp"

#include "engine/Time.hpp"
#include "sdk/Population.hpp"

void SemaphoreSystem::on_frame() {
    if (!greenFlicking) return;
    if (currentFlickCount >= maxFlickCount) {
        EndFlick();
        return;
    }
    currentFlickRate -= time().delta;
    if (currentFlickRate < 0) Flick();
}

bool SemaphoreSystem::FlipFlicker() {
    currentFlickRate = flickRate;
    bool old = currentFlickerState;
    currentFlickerState = !old;
    return old;
}

void SemaphoreSystem::on_trigger_stay(const engine::Contact& contact) { sdk::mark_inside_junction(contact, true); }
void SemaphoreSystem::on_trigger_exit(const engine::Contact& contact) { sdk::mark_inside_junction(contact, false); }
