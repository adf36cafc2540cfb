// The level's time limit, counted down as "m:s" (no leading zeros, 2:7); when it runs out
// the failure panel shows and stays, and every later frame logs the expiry again.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class TimeDown : public engine::Component {
  public:
    engine::Ref<engine::Text> _text;  // the clock
    float seconds = 59;
    float minutes = 0;
    engine::ObjectRef failmenu;  // failure panel
    engine::Ref<engine::AudioSource> ses;

    void on_frame() override;
    static void describe(engine::Schema<TimeDown>& s);
};
