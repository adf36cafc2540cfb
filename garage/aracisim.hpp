// On a vehicle template: the player's profile name and flag, shown on the vehicle.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class aracisim : public engine::Component {
  public:
    engine::Ref<engine::TextMesh> isim1;
    engine::Ref<engine::TextMesh> isim2;
    engine::Ref<engine::SpriteRenderer> defaulpol;
    std::vector<engine::Sprite> flags;  // by flag number

    void on_start() override;
    static void describe(engine::Schema<aracisim>& s);
};
