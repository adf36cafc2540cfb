#pragma once
// The roof parts one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Roof final : public VehicleItem<ItemType::Roof> {
  public:
    void SetRoof(int id, bool state) { Set(id, state); }
};
