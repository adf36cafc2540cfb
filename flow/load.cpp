/*
 * Requests "giris" in Single mode at start; without an asset system it logs an error and the
 * start-up scene stays.
 */
#include "flow/load.hpp"

#include "engine/Runtime.hpp"
#include "sdk/Addressables.hpp"

void load::on_start() {
    auto* assets = runtime().service<sdk::Addressables>();
    if (!assets) {
        log().error("load: no asset system to load 'giris' with");
        return;
    }
    assets->load_scene_async("giris", sdk::LoadSceneMode::Single, true, 100);
    // Logged when the request has been made, not when the scene has loaded.
    log().info("load scene");
}

CURBSIDE_COMPONENT(load)
