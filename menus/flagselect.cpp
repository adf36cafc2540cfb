/*
 * Registers the flag grid; PictureGrid does the work, using FlagGrid's values.
 */
#include "menus/flagselect.hpp"

CURBSIDE_COMPONENT(flagselect)
