// A level scene's level-up event.
#pragma once
#include "services/LevelEvent.hpp"

class firebaseslevelup : public LevelEvent<firebaseslevelup, LevelUp> {};
