/*
 * Registers levelarabaatla, whose behaviour comes from SkipLevel with the CarSkip keys and bonus.
 */
#include "flow/levelarabaatla.hpp"

CURBSIDE_COMPONENT(levelarabaatla)
