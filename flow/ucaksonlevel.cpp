/*
 * Registers ucaksonlevel, whose behaviour comes from LastLevelSwitch with PlaneLastLevel.
 */
#include "flow/ucaksonlevel.hpp"

CURBSIDE_COMPONENT(ucaksonlevel)
