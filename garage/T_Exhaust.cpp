/*
 * Registers T_Exhaust, whose behaviour is inherited from VehicleItem, as a component.
 */
#include "garage/T_Exhaust.hpp"

CURBSIDE_COMPONENT(T_Exhaust)
