/*
 * Registers T_Guard, whose behaviour is inherited from VehicleItem, as a component.
 */
#include "garage/T_Guard.hpp"

CURBSIDE_COMPONENT(T_Guard)
