/*
 * Sets the global time scale to 1 when the component is created.
 */
#include "flow/ResetTimeScale.hpp"

#include "engine/Runtime.hpp"

void ResetTimeScale::on_create() { runtime().set_time_scale(1); }

CURBSIDE_COMPONENT(ResetTimeScale)
