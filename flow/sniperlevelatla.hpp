// The sniper mode's skip-level component.
#pragma once
#include "flow/SkipLevel.hpp"

class sniperlevelatla : public SkipLevel<sniperlevelatla, SniperSkip> {};
