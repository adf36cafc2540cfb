/*
 * Registers levelsniperson, whose behaviour comes from LastLevelSwitch with SniperLastLevel.
 */
#include "flow/levelsniperson.hpp"

CURBSIDE_COMPONENT(levelsniperson)
