// Shows a panel anew a moment after the level starts: hidden at once, shown 0.2 s later.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class kapatac : public engine::Component {
  public:
    engine::ObjectRef canvas;

    void on_start() override;
    static void describe(engine::Schema<kapatac>& s);

  private:
    engine::Sequence gecikme();
};
