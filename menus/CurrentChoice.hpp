// Shows which button of a settings row is the current choice: the button of the chosen index
// wears the marked face (its picture's colour), the others their usual one. What is chosen is
// read from the game each frame, so a choice made anywhere shows at once: the graphics
// quality level ("quality"; a level above the last button's is shown on the last, which draws
// the same), the on-screen driving control type ("controls") or the panel a section shows
// ("section", its tabs).
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "menus/SectionPanels.hpp"

class CurrentChoice : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Image>> Buttons;  // by choice index, each a button's picture
    std::string shows = "quality";                    // "quality", "controls" or "section"
    engine::Ref<SectionPanels> section;               // the section whose panel "section" shows
    engine::Color marked{0.13f, 0.6f, 0.32f, 1};

    // The index chosen now (-1 for a `shows` it does not know).
    int chosen() const;
    void on_frame() override;
    static void describe(engine::Schema<CurrentChoice>& s);
};
