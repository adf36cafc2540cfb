// The plane mode's last-level switch.
#pragma once
#include "flow/LastLevelSwitch.hpp"

class ucaksonlevel : public LastLevelSwitch<ucaksonlevel, PlaneLastLevel> {};
