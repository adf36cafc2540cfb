#pragma once
// The skins one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Skin final : public VehicleItem<ItemType::skin> {
  public:
    void SetSkin(int id, bool state) { Set(id, state); }
};
