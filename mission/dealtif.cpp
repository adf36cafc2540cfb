/*
 * Switches the object in `des` off as the component starts.
 */
#include "mission/dealtif.hpp"

void dealtif::describe(engine::Schema<dealtif>& s) { s.field("des", &dealtif::des); }

void dealtif::on_start() { engine::set_active(des, false); }

CURBSIDE_COMPONENT(dealtif)
