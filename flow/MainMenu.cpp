/*
 * Switches the Loading object on before asking for the asynchronous load, so the overlay is
 * already up while the scene comes in; Exit only asks the app to quit.
 */
#include "flow/MainMenu.hpp"

#include "engine/Runtime.hpp"

void MainMenu::LoadLevel(std::string scene) {
    engine::set_active(Loading, true);
    runtime().load_scene_async(scene);
}

void MainMenu::Exit() { runtime().app().quit(); }

void MainMenu::describe(engine::Schema<MainMenu>& s) {
    s.field("Loading", &MainMenu::Loading)
        .handler("LoadLevel", &MainMenu::LoadLevel)
        .handler("Exit", &MainMenu::Exit);
}

CURBSIDE_COMPONENT(MainMenu)
