// The sound switch: mutes and unmutes every sound of the game at once (the listener volume,
// one value for the whole running game; not saved).
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class seskontrol : public engine::Component {
  public:
    void kapat();  // mute
    void ac();     // unmute
    static void describe(engine::Schema<seskontrol>& s);
};
