/*
 * Counts tagged colliders entering the trigger and shows the finish panel at `kargosayisi` hits.
 * An "engel" contact also plays the sound and reveals the next target, while "helikopter" shows
 * the panel whatever the count.
 */
#include "mission/egitim.hpp"

#include <string>

#include "engine/Log.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"

void egitim::describe(engine::Schema<egitim>& s) {
    s.field("engeller", &egitim::engeller)
        .field("kargosayisi", &egitim::kargosayisi)
        .field("sayi", &egitim::sayi)
        .field("finishx", &egitim::finishx)
        .field("ses", &egitim::ses);
}

void egitim::on_trigger_enter(const engine::Contact& c) {
    const std::string& tag = c.other_tag();
    if (tag == "engel") {
        if (auto* sound = ses.get()) sound->play();
        // A hit target loses its collider, so it cannot count again.
        if (c.other_object)
            if (auto* box = c.other_object->get<engine::BoxCollider>()) box->remove();
        Count(true);
    }
    if (tag == "mermi") Count(false);
    if (tag == "helikopter") engine::set_active(finishx, true);
}

void egitim::Count(bool show_next) {
    // Once the goal is reached, further hits neither count nor reveal a target.
    if (sayi >= kargosayisi) return;
    sayi += 1;
    // sayi is already raised here: the first hit shows entry 1, and past the last entry nothing is
    // shown.
    if (show_next && sayi < static_cast<int>(engeller.size()))
        engine::set_active(engeller[sayi], true);
    log().info(std::to_string(sayi));
    if (sayi >= kargosayisi) engine::set_active(finishx, true);
}

CURBSIDE_COMPONENT(egitim)
