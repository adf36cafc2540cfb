// Shows or hides a panel when the level starts, as the scene's switch says.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class kapat : public engine::Component {
  public:
    bool kontrol = false;  // true: show the panel
    engine::ObjectRef canvas;

    void on_start() override;
    static void describe(engine::Schema<kapat>& s);
};
