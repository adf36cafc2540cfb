// Night looks for a scene: the night sky and black fog from its start.
#pragma once
#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class gece : public engine::Component {
  public:
    engine::MaterialRef geces;  // the night skybox

    void on_start() override;
    static void describe(engine::Schema<gece>& s);
};
