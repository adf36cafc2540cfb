/*
 * Switches a label and the speed of a material together, as the search starts and stops. Both
 * handlers and the quit hook go through set_speed, which does nothing when the image or its
 * material is absent.
 */
#include "menus/PlayButtonFlow.hpp"

void PlayButtonFlow::Play() {
    engine::set_active(SearchingLabel, true);
    set_speed(FastSpeed);
}

void PlayButtonFlow::StopSearch() {
    engine::set_active(SearchingLabel, false);
    set_speed(SlowSpeed);
}

void PlayButtonFlow::on_quit() { set_speed(SlowSpeed); }

void PlayButtonFlow::set_speed(engine::Vec3 speed) {
    auto* image = FireParticles.get();
    if (!image || !image->material) return;
    // The shader value has four components; the last two stay 0, so FastSpeed gives {6, 6, 0, 0}.
    image->material->vectors["_Speed"] = {speed.x, speed.y, 0, 0};
}

void PlayButtonFlow::describe(engine::Schema<PlayButtonFlow>& s) {
    s.field("SearchingLabel", &PlayButtonFlow::SearchingLabel)
        .field("FireParticles", &PlayButtonFlow::FireParticles)
        .field("SlowSpeed", &PlayButtonFlow::SlowSpeed)
        .field("FastSpeed", &PlayButtonFlow::FastSpeed)
        .handler("Play", &PlayButtonFlow::Play)
        .handler("StopSearch", &PlayButtonFlow::StopSearch);
}
CURBSIDE_COMPONENT(PlayButtonFlow)
