/*
 * Names T_SkinSelection to the component macro; its behaviour sits in ItemSelection.
 */
#include "garage/T_SkinSelection.hpp"

CURBSIDE_COMPONENT(T_SkinSelection)
