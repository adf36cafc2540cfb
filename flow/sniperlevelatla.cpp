/*
 * Registers sniperlevelatla, which runs SkipLevel on the SniperSkip keys without a bonus.
 */
#include "flow/sniperlevelatla.hpp"

CURBSIDE_COMPONENT(sniperlevelatla)
