#pragma once
// The customise menu's driver buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Sofor.hpp"

class T_SoforSelection final : public ItemSelection<T_Sofor> {
  public:
    void SelectSofor(int id) { Select(id); }
};
