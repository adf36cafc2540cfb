/*
 * Registers the avatar grid; PictureGrid does the work, using AvatarGrid's values.
 */
#include "menus/avatarselect.hpp"

CURBSIDE_COMPONENT(avatarselect)
