/*
 * Switches its object off on start when the active scene's name contains "Garage" anywhere in it.
 */
#include "menus/MenuCamera.hpp"

#include "engine/Runtime.hpp"

void MenuCamera::on_start() {
    if (runtime().active_scene().find("Garage") != std::string::npos) object().set_active(false);
}
CURBSIDE_COMPONENT(MenuCamera)
