/*
 * Turns the saved sniper level index into the one active level.
 */
#include "flow/LevelLoaderoyun.hpp"

void LevelLoaderoyun::on_start() { activate_stored_level("TruckLevelIDsniper"); }

CURBSIDE_COMPONENT(LevelLoaderoyun)
