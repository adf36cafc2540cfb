/*
 * Registers T_GuardSelection, which inherits its tap handling from ItemSelection, as a component.
 */
#include "garage/T_GuardSelection.hpp"

CURBSIDE_COMPONENT(T_GuardSelection)
