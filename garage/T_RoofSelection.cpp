/*
 * Registers T_RoofSelection, which inherits its tap handling from ItemSelection, as a component.
 */
#include "garage/T_RoofSelection.hpp"

CURBSIDE_COMPONENT(T_RoofSelection)
