// A panel whose buttons work only while it is shown.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class DefaultPanel : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Button>> Buttons;

    void on_enable() override { EnableButtons(true); }
    void on_disable() override { EnableButtons(false); }
    void EnableButtons(bool enable);
    static void describe(engine::Schema<DefaultPanel>& s);
};
