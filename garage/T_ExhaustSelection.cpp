/*
 * Registers T_ExhaustSelection, which inherits its tap handling from ItemSelection, as a
 * component.
 */
#include "garage/T_ExhaustSelection.hpp"

CURBSIDE_COMPONENT(T_ExhaustSelection)
