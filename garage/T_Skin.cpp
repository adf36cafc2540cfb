/*
 * Names T_Skin to the component macro; its behaviour sits in VehicleItem.
 */
#include "garage/T_Skin.hpp"

CURBSIDE_COMPONENT(T_Skin)
