// levelaraba: the city level grid. Its count "levelaraba" is reset to 1 whenever the grid is
// created, so only the first button ever plays; a chosen button is stored as "arabalevelID"
// and loads "sehir".
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class levelaraba : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Button>> levelButtons;
    std::vector<engine::ObjectRef> locks;  // same length and order as levelButtons
    int levelReached = 0;

    void levelsec(int id);
    void test();
    void on_create() override;
    void on_start() override;
    static void describe(engine::Schema<levelaraba>& s);
};
