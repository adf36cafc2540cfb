/*
 * Sets a button and a prompt to opposite states from the stored "egitim" value. on_start publishes
 * the component in `instance`, then runs the check; kontrol() rewrites both states, so it can be
 * repeated.
 */
#include "mission/egitimkontrol.hpp"

#include "engine/Runtime.hpp"

engine::Ref<egitimkontrol> egitimkontrol::instance;

void egitimkontrol::describe(engine::Schema<egitimkontrol>& s) {
    s.field("bir", &egitimkontrol::bir)
        .field("izle", &egitimkontrol::izle)
        .handler("kontrol", &egitimkontrol::kontrol);
}

void egitimkontrol::on_start() {
    instance = engine::Ref<egitimkontrol>(this);
    kontrol();
}

void egitimkontrol::kontrol() {
    const bool done = store().get_int("egitim") == 1;
    if (auto* button = bir.get()) button->interactable = done;
    engine::set_active(izle, !done);
}

CURBSIDE_COMPONENT(egitimkontrol)
