/*
 * Registers T_HornSelection, which inherits its tap handling from ItemSelection, as a component.
 */
#include "garage/T_HornSelection.hpp"

CURBSIDE_COMPONENT(T_HornSelection)
