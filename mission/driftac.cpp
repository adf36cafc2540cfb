/*
 * Sets behavior 2 on the runtime's sdk::Vehicles at start.
 */
#include "mission/driftac.hpp"

#include "engine/Runtime.hpp"
#include "sdk/Vehicles.hpp"

void driftac::on_start() { sdk::Vehicles::of(runtime()).set_behavior(2); }

CURBSIDE_COMPONENT(driftac)
