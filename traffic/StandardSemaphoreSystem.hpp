// A junction of two crossing ways with turn arrows: a car phase for each way, then an arrow
// phase for each way, then the pedestrian phase; each phase ends with its red interval.
// `blockFirstWay` picks the way a phase serves (true: the first way) and flips from phase to
// phase; after the pedestrian phase it returns to its scene value.
#pragma once
#include <vector>

#include "traffic/OneWaySemaphoreSystem.hpp"

class StandardSemaphoreSystem : public OneWaySemaphoreSystem {
  public:
    int semState = 0;
    bool cachedWay = false;  // the scene value of blockFirstWay
    std::vector<engine::Ref<ViewCarSemaphore>> secondWayCarLights;
    float arrowTime = 0;
    bool blockFirstWay = false;

    void SetFlow() override;
    void ChangeSemaphoreState() override;
    void Flick() override;
    void EndFlick() override;
    void Setup() override;
    engine::Sequence Arrow();

    static void describe(engine::Schema<StandardSemaphoreSystem>& s);

  protected:
    template <class T>
    static void describe_standard(engine::Schema<T>& s);
    // curCarLights := the way blockFirstWay selects.
    void SelectWay();
};

template <class T>
void StandardSemaphoreSystem::describe_standard(engine::Schema<T>& s) {
    describe_one_way(s);
    s.template field<int>("semState", &StandardSemaphoreSystem::semState)
        .template field<bool>("cachedWay", &StandardSemaphoreSystem::cachedWay)
        .template field<std::vector<engine::Ref<ViewCarSemaphore>>>(
            "secondWayCarLights", &StandardSemaphoreSystem::secondWayCarLights)
        .template field<float>("arrowTime", &StandardSemaphoreSystem::arrowTime)
        .template field<bool>("blockFirstWay", &StandardSemaphoreSystem::blockFirstWay);
}
