/*
 * Chooses an app identifier at start, taking the first non-empty source, and initialises push with
 * it.
 */
#include "services/onesignal.hpp"

#include "engine/Runtime.hpp"
#include "sdk/Push.hpp"

void onesignal::describe(engine::Schema<onesignal>& s) { s.field("key", &onesignal::key); }

void onesignal::on_start() {
    auto* push = runtime().service<sdk::Push>();
    if (!push) return;
    std::string id = key;
    if (id.empty()) id = runtime().app().setting("onesignal.app-id");
    // This last fallback keeps the identifier from ever being empty.
    if (id.empty()) id = "curbside-local-push";
    push->initialize(id);
}

CURBSIDE_COMPONENT(onesignal)
