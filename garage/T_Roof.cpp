/*
 * Registers T_Roof, whose behaviour is inherited from VehicleItem, as a component.
 */
#include "garage/T_Roof.hpp"

CURBSIDE_COMPONENT(T_Roof)
