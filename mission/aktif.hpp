// Brings the police in once the convoy's vehicle (tagged "engel") reaches this zone.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class aktif : public engine::Component {
  public:
    engine::ObjectRef polisler;  // the police

    void on_trigger_enter(const engine::Contact& c) override;
    static void describe(engine::Schema<aktif>& s);
};
