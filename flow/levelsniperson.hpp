// The sniper mode's last-level switch.
#pragma once
#include "flow/LastLevelSwitch.hpp"

class levelsniperson : public LastLevelSwitch<levelsniperson, SniperLastLevel> {};
