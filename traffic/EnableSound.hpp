// Releasing P switches the audio source of this object on or off.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class EnableSound : public engine::Component {
  public:
    engine::Ref<engine::AudioSource> pSound;
    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<EnableSound>& s);
};
