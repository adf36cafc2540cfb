#pragma once
// The exhausts one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Exhaust final : public VehicleItem<ItemType::Exhaust> {
  public:
    void SetExhaust(int id, bool state) { Set(id, state); }
};
