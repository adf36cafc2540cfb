#pragma once
// The customise menu's horn buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Horn.hpp"

class T_HornSelection final : public ItemSelection<T_Horn> {
  public:
    void SelectHorn(int id) { Select(id); }
};
