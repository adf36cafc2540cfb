#pragma once
// The customise menu's roof part buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Roof.hpp"

class T_RoofSelection final : public ItemSelection<T_Roof> {
  public:
    void SelectRoof(int id) { Select(id); }
};
