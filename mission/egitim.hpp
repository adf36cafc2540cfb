// A tutorial stage: counts the player's hits on its targets, shows the targets one after
// another, and shows the stage's finish panel once enough are hit.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class egitim : public engine::Component {
  public:
    std::vector<engine::ObjectRef> engeller;  // targets; entry 0 is shown at the start
    int kargosayisi = 0;                      // hits that finish the stage
    int sayi = 0;                             // hits so far
    engine::ObjectRef finishx;                // the stage's finish panel
    engine::Ref<engine::AudioSource> ses;     // hit sound

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<egitim>& s);

  private:
    // One counted hit; the next target is shown for a target hit, not for a bullet.
    void Count(bool show_next);
};
