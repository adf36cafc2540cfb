#include "traffic/MovePathParams.hpp"
