// The failure panel's balance line and its restart button.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class faillevel : public engine::Component {
  public:
    engine::Ref<engine::Text> para;  // balance

    void on_start() override;
    void restart();
    static void describe(engine::Schema<faillevel>& s);
};
