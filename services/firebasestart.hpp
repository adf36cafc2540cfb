// A level scene's level-start event.
#pragma once
#include "services/LevelEvent.hpp"

class firebasestart : public LevelEvent<firebasestart, LevelStart> {};
