// MainMenu: scene buttons of the menus: load a scene behind the Loading overlay, or quit.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class MainMenu : public engine::Component {
  public:
    engine::ObjectRef Loading;

    void LoadLevel(std::string scene);
    void Exit();
    static void describe(engine::Schema<MainMenu>& s);
};
