/*
 * Turns a sensor's enter and exit contacts into a flag on the parking manager, and reads the
 * sensor's end from scene data. Both events go through Set, which writes only when the collider's
 * tag matches the sensor's own end.
 */
#include "mission/TriggerFrontBack.hpp"

std::optional<std::string> engine::FieldTraits<TriggerType>::check(const json& j,
                                                                   const LoadContext&) {
    if (j == "Front" || j == "Back" || j == 0 || j == 1) return std::nullopt;
    return "expected \"Front\", \"Back\", 0 or 1, found " + engine::json_excerpt(j);
}

TriggerType engine::FieldTraits<TriggerType>::read(const json& j, const LoadContext&) {
    // Anything other than "Back" or 1 becomes Front, even a value that check() refuses.
    return (j == "Back" || j == 1) ? TriggerType::Back : TriggerType::Front;
}

void TriggerFrontBack::describe(engine::Schema<TriggerFrontBack>& s) {
    s.field("manager", &TriggerFrontBack::manager)
        .field("triggerType", &TriggerFrontBack::triggerType);
}

void TriggerFrontBack::on_trigger_enter(const engine::Contact& c) { Set(c, true); }
void TriggerFrontBack::on_trigger_exit(const engine::Contact& c) { Set(c, false); }

void TriggerFrontBack::Set(const engine::Contact& c, bool inside) {
    auto* m = manager.get();
    // Without a manager there is no flag to hold, so the contact is dropped.
    if (!m) return;
    if (triggerType == TriggerType::Front && c.other_tag() == "Front") m->tFront = inside;
    if (triggerType == TriggerType::Back && c.other_tag() == "Back") m->tBack = inside;
}

CURBSIDE_COMPONENT(TriggerFrontBack)
