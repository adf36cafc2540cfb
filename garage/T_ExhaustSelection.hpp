#pragma once
// The customise menu's exhaust buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Exhaust.hpp"

class T_ExhaustSelection final : public ItemSelection<T_Exhaust> {
  public:
    void SelectExhaust(int id) { Select(id); }
};
