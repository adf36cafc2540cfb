// A label showing the player's saved name.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class bilgicek : public engine::Component {
  public:
    engine::Ref<engine::Text> isim;

    void on_start() override;
    static void describe(engine::Schema<bilgicek>& s);
};
