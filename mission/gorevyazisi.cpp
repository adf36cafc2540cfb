#include "mission/gorevyazisi.hpp"

void gorevyazisi::describe(engine::Schema<gorevyazisi>& s) {
    s.field("yazi", &gorevyazisi::yazi)
        .field("loadyazi", &gorevyazisi::loadyazi)
        .handler("yazibir", &gorevyazisi::yazibir);
}

void gorevyazisi::yazibir(int id) {
    // Buttons are bound with an id inside the list; any other would read past it.
    if (id < 0 || id >= static_cast<int>(yazi.size())) return;
    if (auto* t = loadyazi.get()) t->text = yazi[id];
}

CURBSIDE_COMPONENT(gorevyazisi)
