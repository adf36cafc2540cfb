// The car mode's last-level switch.
#pragma once
#include "flow/LastLevelSwitch.hpp"

class sonlevel : public LastLevelSwitch<sonlevel, CarLastLevel> {};
