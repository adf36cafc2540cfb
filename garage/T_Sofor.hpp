#pragma once
// The drivers one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Sofor final : public VehicleItem<ItemType::sofor> {
  public:
    void SetSofor(int id, bool state) { Set(id, state); }
};
