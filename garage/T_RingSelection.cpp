/*
 * Registers T_RingSelection, which inherits its tap handling from ItemSelection, as a component.
 */
#include "garage/T_RingSelection.hpp"

CURBSIDE_COMPONENT(T_RingSelection)
