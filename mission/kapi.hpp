// A guarded gate: a guard (tagged "koruma") walking in opens the gate and moves the cones.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class kapi : public engine::Component {
  public:
    engine::Ref<engine::Animator> kapis;  // the gate
    engine::Ref<engine::Animator> duba;   // the cones

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<kapi>& s);
};
