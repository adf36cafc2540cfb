// A T-junction: a through way whose cars get a straight green and then a turn arrow, a side
// way whose cars only get a turn arrow, and two pedestrian crossings. Four phases, repeated:
//   0 through-way green (the second crossing green with it), 1 through-way arrow,
//   2 side-way arrow, 3 both crossings green, whose blinking is announced at every toggle.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Sequence.hpp"
#include "sdk/PopulationZones.hpp"
#include "traffic/ViewCarSemaphore.hpp"
#include "traffic/ViewPeopleSemaphore.hpp"

class TSemaphoreSystem : public engine::Component {
  public:
    using CarLights = std::vector<engine::Ref<ViewCarSemaphore>>;
    using PeopleLightList = std::vector<engine::Ref<ViewPeopleSemaphore>>;

    int semState = 0;
    int currentFlickCount = 0;
    float currentFlickRate = 0;
    bool greenFlicking = false;
    bool currentFlickerState = false;
    CarLights curCarLights;
    CarLights firstWayCarLights;
    CarLights secondWayCarLights;
    PeopleLightList firstWayPeopleLights;
    PeopleLightList secondWayPeopleLights;
    float greenTime = 0;
    float yellowTime = 0;
    float redTime = 0;
    float peopleTime = 0;
    float flickRate = 0;
    float arrowTime = 0;
    int maxFlickCount = 0;

    void on_create() override;
    void on_start() override { SetFlow(); }
    void on_frame() override;
    // The junction area, as for SemaphoreSystem: who is inside is kept from enter and exit.
    void on_enable() override;
    void on_disable() override;
    void on_trigger_enter(const engine::Contact& contact) override;
    void on_trigger_stay(const engine::Contact& contact) override;
    void on_trigger_exit(const engine::Contact& contact) override;

    void SetFlow();
    void ChangeSemaphoreState();
    void StartFlick();
    void Flick();
    void EndFlick();
    engine::Sequence YellowOn();
    engine::Sequence Green();
    engine::Sequence Arrow();
    engine::Sequence PeopleLights();
    engine::Sequence YellowOff();
    engine::Sequence Red();

    static void describe(engine::Schema<TSemaphoreSystem>& s);

  private:
    sdk::JunctionZone area_;
    // Both crossings, first then second.
    template <class Fn>
    void each_people_light(Fn fn);
};
