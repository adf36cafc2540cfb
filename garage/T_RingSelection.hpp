#pragma once
// The customise menu's rim buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Rings.hpp"

class T_RingSelection final : public ItemSelection<T_Rings> {
  public:
    void SelectRing(int id) { Select(id); }
};
