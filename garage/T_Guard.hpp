#pragma once
// The guards one vehicle template carries; shape in VehicleItem.hpp, kind in ItemType.hpp.
#include "garage/VehicleItem.hpp"

class T_Guard final : public VehicleItem<ItemType::Guard> {
  public:
    void SetGuard(int id, bool state) { Set(id, state); }
};
