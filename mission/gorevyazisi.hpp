// The mission texts: a button puts one of them on the loading screen.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class gorevyazisi : public engine::Component {
  public:
    std::vector<std::string> yazi;       // mission texts
    engine::Ref<engine::Text> loadyazi;  // the loading screen's text

    void yazibir(int id);
    static void describe(engine::Schema<gorevyazisi>& s);
};
