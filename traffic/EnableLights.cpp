/*
 * Looks the light up once at start, then inverts its enabled state from the frame callback.
 */
#include "traffic/EnableLights.hpp"

#include "engine/Input.hpp"
#include "engine/Runtime.hpp"

void EnableLights::on_start() {
    // Replaces any reference the field held before start.
    myLight = engine::Ref<engine::Light>(object().get<engine::Light>());
}

void EnableLights::on_frame() {
    if (!input().released("P")) return;
    if (auto* l = myLight.get()) l->set_enabled(!l->enabled());
}

void EnableLights::describe(engine::Schema<EnableLights>& s) {
    s.field("myLight", &EnableLights::myLight);
}
CURBSIDE_COMPONENT(EnableLights)
