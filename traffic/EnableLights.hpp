// Releasing P switches the light of this object on or off.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class EnableLights : public engine::Component {
  public:
    engine::Ref<engine::Light> myLight;
    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<EnableLights>& s);
};
