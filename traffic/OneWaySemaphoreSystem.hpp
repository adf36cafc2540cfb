// A junction with one group of car lights and one group of pedestrian lights. The car phase
// (red and yellow, green, blinking green, yellow, red) alternates with the pedestrian phase
// (green, blinking green, red), each followed by an all-red interval, for as long as the
// junction exists.
#pragma once
#include <vector>

#include "traffic/SemaphoreSystem.hpp"
#include "traffic/ViewCarSemaphore.hpp"

class OneWaySemaphoreSystem : public SemaphoreSystem {
  public:
    std::vector<engine::Ref<ViewCarSemaphore>> curCarLights;  // the lights the cycle drives now
    bool peopleSemaphoreState = false;  // true: the next phase is the pedestrian phase
    std::vector<engine::Ref<ViewCarSemaphore>> firstWayCarLights;

    void SetFlow() override;
    void ChangeSemaphoreState() override;
    void StartFlick() override;
    void Flick() override;
    void EndFlick() override;
    engine::Sequence YellowOn() override;
    engine::Sequence Green() override;
    engine::Sequence YellowOff() override;
    engine::Sequence Red() override;
    engine::Sequence PeopleLights() override;
    // The creation step.
    virtual void Setup();

    void on_create() override { Setup(); }
    void on_start() override { SetFlow(); }

    static void describe(engine::Schema<OneWaySemaphoreSystem>& s);

  protected:
    template <class T>
    static void describe_one_way(engine::Schema<T>& s);
    // Glow of the lights that blink for a green flickType (car or pedestrian green).
    void GreenGlow(bool on);
};

template <class T>
void OneWaySemaphoreSystem::describe_one_way(engine::Schema<T>& s) {
    describe_system(s);
    using Lights = std::vector<engine::Ref<ViewCarSemaphore>>;
    s.template field<Lights>("curCarLights", &OneWaySemaphoreSystem::curCarLights)
        .template field<bool>("peopleSemaphoreState", &OneWaySemaphoreSystem::peopleSemaphoreState)
        .template field<Lights>("firstWayCarLights", &OneWaySemaphoreSystem::firstWayCarLights);
}
