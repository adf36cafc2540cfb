// The menu's profile gate: until the player has made a profile ("giris" = 1) the menu shows
// the profile-creation panel instead of its entry to the garage.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"

class kontrol : public engine::Component {
  public:
    engine::ObjectRef kayit;  // the profile-creation panel
    engine::ObjectRef garaj;  // the menu's entry to the garage

    void on_start() override;
    // The profile is made: remembered at once, on disk too.
    void kayityap();
    static void describe(engine::Schema<kontrol>& s);
};
