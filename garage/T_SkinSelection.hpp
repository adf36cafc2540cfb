#pragma once
// The customise menu's skin buttons; shape in ItemSelection.hpp, kind in ItemType.hpp.
#include "garage/ItemSelection.hpp"
#include "garage/T_Skin.hpp"

class T_SkinSelection final : public ItemSelection<T_Skin> {
  public:
    void SelectSkin(int id) { Select(id); }
};
