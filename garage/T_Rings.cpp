/*
 * Registers T_Rings, whose behaviour is inherited from VehicleItem, as a component.
 */
#include "garage/T_Rings.hpp"

CURBSIDE_COMPONENT(T_Rings)
