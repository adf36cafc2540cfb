// The two windows of a menu, switched by its animator: 0 the default window, 1 preferences.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class MenuWindows : public engine::Component {
  public:
    void EnableWindow(int index);
    static void describe(engine::Schema<MenuWindows>& s);
};
