#pragma once
// The rims one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Rings final : public VehicleItem<ItemType::Ring> {
  public:
    void SetRing(int id, bool state) { Set(id, state); }
};
