/*
 * Copies the saved name and flag number onto the vehicle when the component starts; later changes
 * in the store are not followed. Each text or renderer may be unset without stopping the others.
 */
#include "garage/aracisim.hpp"

#include "engine/Log.hpp"
#include "engine/Store.hpp"

void aracisim::on_start() {
    std::string name = store().get_string("name");
    if (auto* t = isim1.get()) t->text = name;
    if (auto* t = isim2.get()) t->text = name;
    int f = store().get_int("bayrak");
    auto* flag = defaulpol.get();
    if (!flag) return;
    // The names are set already, so a bad flag number costs only the flag.
    if (f < 0 || f >= static_cast<int>(flags.size())) {
        log().error("No flag sprite number " + std::to_string(f) +
                    " on the vehicle; its flag stays as it is");
        return;
    }
    flag->sprite = flags[f];
}

void aracisim::describe(engine::Schema<aracisim>& s) {
    s.field("isim1", &aracisim::isim1)
        .field("isim2", &aracisim::isim2)
        .field("defaulpol", &aracisim::defaulpol)
        .field("flags", &aracisim::flags);
}
CURBSIDE_COMPONENT(aracisim)
