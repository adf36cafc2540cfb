// The car mode's skip-level component.
#pragma once
#include "flow/SkipLevel.hpp"

class levelarabaatla : public SkipLevel<levelarabaatla, CarSkip> {};
