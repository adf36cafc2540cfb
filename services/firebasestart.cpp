/*
 * Makes the level-start component known; its behaviour comes from LevelEvent.
 */
#include "services/firebasestart.hpp"

CURBSIDE_COMPONENT(firebasestart)
