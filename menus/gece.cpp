/*
 * Replaces the runtime's skybox and fog colour on start; nothing here puts the earlier ones back.
 */
#include "menus/gece.hpp"

#include "engine/Runtime.hpp"

void gece::on_start() {
    auto& render = runtime().render();
    render.skybox = geces;
    render.fog_color = engine::Color{0, 0, 0, 1};
}

void gece::describe(engine::Schema<gece>& s) { s.field("geces", &gece::geces); }
CURBSIDE_COMPONENT(gece)
