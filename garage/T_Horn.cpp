/*
 * Registers T_Horn, whose behaviour is inherited from VehicleItem, as a component.
 */
#include "garage/T_Horn.hpp"

CURBSIDE_COMPONENT(T_Horn)
