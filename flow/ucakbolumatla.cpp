/*
 * Registers ucakbolumatla, which runs SkipLevel on the PlaneSkip keys without a bonus.
 */
#include "flow/ucakbolumatla.hpp"

CURBSIDE_COMPONENT(ucakbolumatla)
