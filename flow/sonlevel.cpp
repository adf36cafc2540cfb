/*
 * Registers sonlevel, whose behaviour comes from LastLevelSwitch with CarLastLevel.
 */
#include "flow/sonlevel.hpp"

CURBSIDE_COMPONENT(sonlevel)
