/*
 * Makes the level-up component known; its behaviour comes from LevelEvent.
 */
#include "services/firebaseslevelup.hpp"

CURBSIDE_COMPONENT(firebaseslevelup)
