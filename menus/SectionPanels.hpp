// The panels of one menu section, one shown at a time. A section always opens on panel 0: on
// start and whenever it is shown again.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class SectionPanels : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Windows;
    int _activeWindow = -1;  // the panel shown; -1 before the first

    void on_start() override { EnableWindow(0); }
    void on_enable() override { EnableWindow(0); }
    void EnableWindow(int index);
    static void describe(engine::Schema<SectionPanels>& s);
};
