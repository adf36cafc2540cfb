// A request for one new walker, handed to a spawn point of the pedestrian package when a
// fallen pedestrian is removed.
#pragma once
#include "sdk/Population.hpp"

struct MovePathParams : sdk::SpawnRequest {};
