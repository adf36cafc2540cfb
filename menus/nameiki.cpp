/*
 * Registers the renaming page; its field and handler come from NamePage.
 */
#include "menus/nameiki.hpp"

CURBSIDE_COMPONENT(nameiki)
