/*
 * Names T_Sofor to the component macro; its behaviour sits in VehicleItem.
 */
#include "garage/T_Sofor.hpp"

CURBSIDE_COMPONENT(T_Sofor)
