/*
 * Adds blinking lights and a sound through the base obstacle's OnCounted hook, so the base's
 * cooldown and finished-level tests decide when the alarm starts.
 */
#include "mission/CollisionItemCar.hpp"

#include "engine/Runtime.hpp"

void CollisionItemCar::describe(engine::Schema<CollisionItemCar>& s) {
    // The member type is spelled out because a pointer to an inherited member has the base class's
    // type.
    s.field<engine::Ref<ParkingManager>>("triggerManager", &CollisionItemCar::triggerManager)
        .field<bool>("CanCollid", &CollisionItemCar::CanCollid)
        .field("AlarmLights", &CollisionItemCar::AlarmLights)
        .field("AlarmDelay", &CollisionItemCar::AlarmDelay);
}

void CollisionItemCar::OnCounted() {
    // Every counted hit starts one more loop; they run side by side until the level ends.
    start_sequence("AlarmLoop", AlarmLoop());
    if (auto* own = object().get<engine::AudioSource>()) own->play();
}

engine::Sequence CollisionItemCar::AlarmLoop() {
    for (;;) {
        for (const auto& light : AlarmLights)
            if (auto* l = light.get()) l->set_enabled(!l->enabled());
        co_await engine::seconds(AlarmDelay);
    }
}

CURBSIDE_COMPONENT(CollisionItemCar)
