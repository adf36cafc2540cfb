// The level's clock: minutes, seconds and hundredths since the level started.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class Timer : public engine::Component {
  public:
    engine::Ref<engine::Text> timerLabel;
    float timecount = 0;  // seconds since the start
    float time = 0;
    float starttime = 0;  // game time at the start
    int fraction = 0;     // hundredths
    int minutes = 0;
    int seconds = 0;

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<Timer>& s);
};

// "01 : 05 : 42": each part at least two digits.
std::string timer_text(int minutes, int seconds, int hundredths);
