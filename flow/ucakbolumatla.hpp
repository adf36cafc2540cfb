// The plane mode's skip-level component.
#pragma once
#include "flow/SkipLevel.hpp"

class ucakbolumatla : public SkipLevel<ucakbolumatla, PlaneSkip> {};
