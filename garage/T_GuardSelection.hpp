#pragma once
// The customise menu's guard buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Guard.hpp"

class T_GuardSelection final : public ItemSelection<T_Guard> {
  public:
    void SelectGuard(int id) { Select(id); }
};
