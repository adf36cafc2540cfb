// The light-cycle controller of a junction: the abstract base of the one-way controller and
// the two-way controllers derived from it. It holds the cycle's durations, the blink timer
// that every controller shares, and the junction-area trigger that marks traffic cars and
// bicycle riders as inside the junction.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Sequence.hpp"
#include "sdk/PopulationZones.hpp"
#include "traffic/ViewPeopleSemaphore.hpp"

// Which lights blink in the current blinking phase.
enum class FlickType { CarGreen = 0, Arrow = 1, PeopleGreen = 2 };

// Scenes write a flick type by its member name ("Arrow") or its value (1).
template <>
struct engine::FieldTraits<FlickType> {
    static std::string name() { return "FlickType"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static FlickType read(const json& j, const LoadContext&);
    static std::string text(const FlickType& v);
    static void refs(const FlickType&, std::vector<SceneObject*>&) {}
};

class SemaphoreSystem : public engine::Component {
  public:
    FlickType flickType = FlickType::CarGreen;
    int currentFlickCount = 0;
    float currentFlickRate = 0;  // seconds left until the next toggle
    bool greenFlicking = false;
    bool currentFlickerState = false;
    std::vector<engine::Ref<ViewPeopleSemaphore>> allPeopleLights;
    float greenTime = 0;
    float yellowTime = 0;
    float redTime = 0;
    float peopleTime = 0;
    float flickRate = 0;
    int maxFlickCount = 0;

    virtual void SetFlow() = 0;
    virtual void ChangeSemaphoreState() = 0;
    virtual void StartFlick() = 0;
    virtual void Flick() = 0;
    virtual void EndFlick() = 0;
    virtual engine::Sequence YellowOn() = 0;
    virtual engine::Sequence Green() = 0;
    virtual engine::Sequence YellowOff() = 0;
    virtual engine::Sequence Red() = 0;
    virtual engine::Sequence PeopleLights() = 0;

    // The blink timer.
    void on_frame() override;
    // The junction area: who is inside is kept from enter and exit, and marked inside the
    // junction once every physics step (the step tells the controller of no stays).
    void on_enable() override;
    void on_disable() override;
    void on_trigger_enter(const engine::Contact& contact) override;
    void on_trigger_stay(const engine::Contact& contact) override;
    void on_trigger_exit(const engine::Contact& contact) override;

  protected:
    // The bookkeeping part of a toggle: the next toggle is a full flickRate away (a remainder
    // below 0 is dropped, so there is at most one toggle per frame), and the toggle state
    // flips. Returns the old state: true means the glow goes off now.
    bool FlipFlicker();
    template <class T>
    static void describe_system(engine::Schema<T>& s);

  private:
    sdk::JunctionZone area_;
};

template <class T>
void SemaphoreSystem::describe_system(engine::Schema<T>& s) {
    s.template field<FlickType>("flickType", &SemaphoreSystem::flickType)
        .template field<int>("currentFlickCount", &SemaphoreSystem::currentFlickCount)
        .template field<float>("currentFlickRate", &SemaphoreSystem::currentFlickRate)
        .template field<bool>("greenFlicking", &SemaphoreSystem::greenFlicking)
        .template field<bool>("currentFlickerState", &SemaphoreSystem::currentFlickerState)
        .template field<std::vector<engine::Ref<ViewPeopleSemaphore>>>(
            "allPeopleLights", &SemaphoreSystem::allPeopleLights)
        .template field<float>("greenTime", &SemaphoreSystem::greenTime)
        .template field<float>("yellowTime", &SemaphoreSystem::yellowTime)
        .template field<float>("redTime", &SemaphoreSystem::redTime)
        .template field<float>("peopleTime", &SemaphoreSystem::peopleTime)
        .template field<float>("flickRate", &SemaphoreSystem::flickRate)
        .template field<int>("maxFlickCount", &SemaphoreSystem::maxFlickCount);
}
