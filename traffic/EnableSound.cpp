/*
 * Fetches the audio source once at start, and the frame callback inverts its enabled state.
 */
#include "traffic/EnableSound.hpp"

#include "engine/Input.hpp"
#include "engine/Runtime.hpp"

void EnableSound::on_start() {
    pSound = engine::Ref<engine::AudioSource>(object().get<engine::AudioSource>());
}

void EnableSound::on_frame() {
    if (!input().released("P")) return;
    // With a null reference, the key release does nothing.
    if (auto* a = pSound.get()) a->set_enabled(!a->enabled());
}

void EnableSound::describe(engine::Schema<EnableSound>& s) {
    s.field("pSound", &EnableSound::pSound);
}
CURBSIDE_COMPONENT(EnableSound)
