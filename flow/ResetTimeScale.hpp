// Put on a mode scene so that its levels always start at normal speed. A finish or a pause
// can leave the global time scale at 0 while the outcome panel is up, and the panel's
// continue buttons replay the scene without touching it; this makes the replayed level run.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class ResetTimeScale : public engine::Component {
  public:
    // On creation, so the scene's first frame already runs at scale 1.
    void on_create() override;
    static void describe(engine::Schema<ResetTimeScale>&) {}
};
