// The sniper's rifle and scope. The crosshair moves over the ground with the arrow keys (or
// W A S D); it sways, less and less while the player holds breath (B) until the breath runs
// out. Space fires a round (a SniperBullet, made from the `bullet` template) from the muzzle
// towards the swayed aim point; it flies at `bulletSpeed` and comes down there, unless the first
// solid thing on its line stops it first (a wall in front of a target shields it). The magazine
// holds `magazineSize` rounds; an empty one is swapped for a spare automatically, R swaps early;
// either takes `reloadTime` seconds without firing.
#pragma once
#include <string>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class SniperScope : public engine::Component {
  public:
    engine::Vec3 muzzle;          // where the sniper lies, in the ground plane
    engine::Vec3 aim;             // the crosshair's point (start value from the scene)
    engine::ObjectRef crosshair;  // shown at the swayed aim point
    float moveSpeed = 10;         // crosshair, metres per second
    float swayFree = 1.2f;        // sway amplitude breathing normally, metres
    float swayHeld = 0.1f;        // the amplitude it settles to with breath held
    float steadyRate = 2.5f;      // how fast the amplitude follows (per second)
    float breathSeconds = 5;      // how long breath can be held
    int magazineSize = 5;
    int magazines = 1;  // spare magazines
    float reloadTime = 2;
    float range = 300;
    engine::TemplateRef bullet{"SniperBullet"};  // the round fired
    float bulletSpeed = 800;                     // metres per second
    engine::Ref<engine::Text> ammoText;
    engine::Ref<engine::AudioSource> shotSound;

    int rounds = 0;       // in the magazine
    float sway = 0;       // current amplitude
    float breath = 0;     // seconds of breath left
    float reloading = 0;  // seconds until the reload is done; 0 when not reloading
    int shots = 0;
    int flying = 0;            // rounds fired that have not come down yet
    std::string lastHit;       // name of what the last round to land met; empty for a miss
    engine::Vec3 lastLanding;  // where it came down

    void on_create() override;
    void on_frame() override;
    // Fires a round at the swayed aim point, if one is ready.
    void Fire();
    // Starts swapping the magazine for a spare.
    void Reload();
    // No round in the magazine, none coming, none in flight and no spare left.
    bool empty() const { return rounds == 0 && reloading <= 0 && magazines <= 0 && flying == 0; }
    // A round it fired came down at `at`, on `met` (empty: on nothing).
    void landed(const std::string& met, engine::Vec3 at);
    // Where a shot would land now.
    engine::Vec3 aim_point() const;
    static void describe(engine::Schema<SniperScope>& s);

  private:
    float sway_time_ = 0;
    void show();
};
