/*
 * Hands the scene name from the button to the scene loader service. Without that service the
 * request is logged and the current scene stays.
 */
#include "menus/isim.hpp"

#include "engine/Runtime.hpp"
#include "sdk/SceneLoader.hpp"

void isim::ac(std::string ad) {
    auto* loader = runtime().service<sdk::SceneLoader>();
    if (!loader) {
        log().error("isim: no scene loader to load \"" + ad + "\" with");
        return;
    }
    loader->load(ad);
}

void isim::describe(engine::Schema<isim>& s) { s.handler("ac", &isim::ac); }
CURBSIDE_COMPONENT(isim)
