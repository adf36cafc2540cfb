// The menu's exit button.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

// Holds no state; scenes reach Exit through the handler describe registers.
class AppExit : public engine::Component {
  public:
    void Exit();
    static void describe(engine::Schema<AppExit>& s);
};
