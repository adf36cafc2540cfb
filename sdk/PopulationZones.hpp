// The trigger zones of the light-controlled junctions (the crosswalk of each side, the
// junction area of each light-cycle controller) and who stands in them.
//
// Standing in a zone marks a traffic car ("Car") or bicycle rider ("Bcycle") as inside the
// junction, and a walker ("People") on a crosswalk as inside the junction with its red-light
// flag set while the side does not let pedestrians cross. Those marks are written after every
// physics step for every collider inside. A zone learns who is inside from its trigger's
// enter and exit alone, and the population writes the marks of all zones from these lists
// once a step, as a stay callback for each collider inside would write them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

namespace engine {
class Collider;
}
class PedestrianWalker;

namespace sdk {

class Population;

class JunctionZone {
  public:
    // `people_allowed`: on a crosswalk, the side's permission for pedestrians, which the walkers
    // inside read their red-light flag from; nullptr for a junction area, which leaves walkers
    // alone.
    explicit JunctionZone(const bool* people_allowed = nullptr) : people_allowed_(people_allowed) {}
    JunctionZone(const JunctionZone&) = delete;
    JunctionZone& operator=(const JunctionZone&) = delete;
    ~JunctionZone();

    // The zone's component was enabled or disabled. A closed zone marks nobody and forgets who
    // was inside: its component is told of no exits while it is disabled.
    void open(engine::Component& owner);
    void close();
    // Its trigger's enter and exit.
    void enter(const engine::Contact& contact);
    void exit(const engine::Contact& contact);

    std::size_t inside() const { return inside_.size(); }

  private:
    friend class Population;
    enum class Kind : std::uint8_t { Walker, Car, Rider };
    struct Inside {
        engine::Ref<engine::Collider> collider;
        const engine::Collider* other;  // as the contact named it, for the exit
        void* who;                      // the walker, car or rider found above it, or nullptr
        std::uint64_t since;            // the physics step it entered in
        Kind kind;
    };
    // The marks of the step: for everyone inside that entered in an earlier step.
    void mark_step(std::uint64_t step);
    // Finds everyone's walker, car or rider again (the object tree changed).
    void find_again();
    static void* find(Kind kind, engine::SceneObject* object);

    // What the marks of a step read first.
    std::vector<Inside> inside_;
    std::uint64_t generation_ = 0;  // of the object tree when the walkers and cars were found
    engine::Runtime* runtime_ = nullptr;
    const bool* people_allowed_;
    Population* population_ = nullptr;  // while open
    std::size_t busy_slot_ = 0;         // its place in the population's list of busy zones
    bool busy_ = false;
};

// Tells the physics step to call components of the registered type T with no stays: T keeps
// who is in its trigger in a JunctionZone instead. A stay raised by hand still reaches its
// on_trigger_stay. For use right after the type's registration, in the same file.
template <class T>
bool without_step_stays() {
    // The registry hands out its types read-only; each was made as a plain object.
    auto* type = const_cast<engine::ComponentType*>(engine::Registry::instance().find(typeid(T)));
    if (type) type->physics_hooks &= ~engine::ComponentType::kTriggerStay;
    return type != nullptr;
}

}  // namespace sdk
