/*
 * Turns the saved plane level index into the one active level.
 */
#include "flow/LevelLoaderUcak.hpp"

void LevelLoaderUcak::on_start() { activate_stored_level("TruckLevelIDucak"); }

CURBSIDE_COMPONENT(LevelLoaderUcak)
