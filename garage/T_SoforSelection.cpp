/*
 * Names T_SoforSelection to the component macro; its behaviour sits in ItemSelection.
 */
#include "garage/T_SoforSelection.hpp"

CURBSIDE_COMPONENT(T_SoforSelection)
