// A sensor at the front or back end of a parking spot: holds the manager's front or back
// flag while the matching end of the player's vehicle (a collider tagged "Front" or "Back")
// is inside it.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "mission/ParkingManager.hpp"

enum class TriggerType { Front = 0, Back = 1 };

// Scene files name the sensor's end as "Front" or "Back" (or its number, 0 or 1).
template <>
struct engine::FieldTraits<TriggerType> {
    static std::string name() { return "TriggerType"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static TriggerType read(const json& j, const LoadContext&);
    static std::string text(const TriggerType& v) {
        return v == TriggerType::Front ? "Front" : "Back";
    }
    static void refs(const TriggerType&, std::vector<SceneObject*>&) {}
};

class TriggerFrontBack : public engine::Component {
  public:
    engine::Ref<ParkingManager> manager;
    TriggerType triggerType = TriggerType::Front;

    void on_trigger_enter(const engine::Contact& c) override;
    void on_trigger_exit(const engine::Contact& c) override;
    static void describe(engine::Schema<TriggerFrontBack>& s);

  private:
    void Set(const engine::Contact& c, bool inside);
};
