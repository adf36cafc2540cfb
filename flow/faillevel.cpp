/*
 * Writes the stored "Coins" value into the text once at start, so later changes to the balance do
 * not show; restart reloads the current scene.
 */
#include "flow/faillevel.hpp"

#include <string>

#include "engine/Runtime.hpp"

void faillevel::describe(engine::Schema<faillevel>& s) {
    s.field("para", &faillevel::para).handler("restart", &faillevel::restart);
}

void faillevel::on_start() {
    if (auto* t = para.get()) t->text = std::to_string(store().get_int("Coins"));
}

void faillevel::restart() { runtime().reload_scene(); }

CURBSIDE_COMPONENT(faillevel)
