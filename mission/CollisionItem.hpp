// An obstacle of a parking level: each hit by the player's vehicle counts one collision for
// the level's parking manager, then the obstacle ignores hits for 3 seconds. The fourth
// collision of a level fails it.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "mission/ParkingManager.hpp"

class CollisionItem : public engine::Component {
  public:
    engine::Ref<ParkingManager> triggerManager;
    bool CanCollid = false;  // true while the cooldown after a counted hit runs

    void on_start() override;
    void on_collision(const engine::Contact& c) override;
    static void describe(engine::Schema<CollisionItem>& s);

  protected:
    // What a kind of obstacle adds once a hit has been counted and the alarm has sounded.
    virtual void OnCounted() {}

  private:
    engine::Sequence Cooldown();
};
