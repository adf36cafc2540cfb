#pragma once
// The horns one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Horn final : public VehicleItem<ItemType::Horn> {
  public:
    void SetHorn(int id, bool state) { Set(id, state); }
};
