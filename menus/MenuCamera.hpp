// The menus' camera; the garage has a camera of its own, so there it switches itself off.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class MenuCamera : public engine::Component {
  public:
    void on_start() override;
};
