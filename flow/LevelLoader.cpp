/*
 * Turns the saved car level index into the one active level.
 */
#include "flow/LevelLoader.hpp"

void LevelLoader::on_start() { activate_stored_level("TruckLevelID"); }

CURBSIDE_COMPONENT(LevelLoader)
