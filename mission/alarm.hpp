// The city alarm: the player's vehicle driving in sounds the siren and starts the fire.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class alarm : public engine::Component {
  public:
    engine::Ref<engine::AudioSource> sehir;    // the siren
    engine::Ref<engine::ParticleSystem> ates;  // the fire

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<alarm>& s);
};
