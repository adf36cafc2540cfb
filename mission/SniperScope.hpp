// The sniper's rifle and scope, and the view through it.
//
// The crosshair follows the mouse pointer, or moves over the ground with the arrow keys (or
// W A S D); whichever moved last steers it. It sways, less and less while the player holds
// breath (B) until the breath runs out. A left click or Space fires a round (a SniperBullet,
// made from the `bullet` template) from the muzzle towards the swayed aim point; it flies at
// `bulletSpeed` and comes down there, unless the first solid thing on its line stops it first
// (a wall in front of a target shields it). The magazine holds `magazineSize` rounds; an
// empty one is swapped for a spare automatically, R swaps early; either takes `reloadTime`
// seconds without firing.
//
// The view is the scope's: it looks down on the ground around `camera` at `pixelsPerMetre`
// reference units a metre, times `zoom`. The right button or Z brings the scope up to
// `scopeZoom` and down again, the wheel zooms in and out between 1 and `maxZoom`. Zooming keeps
// the crosshair where it is on the screen and narrows the view around it; the crosshair then
// moves that many times slower for the same keys or mouse travel, while its sway, the same on
// the ground, shows that many times larger. When the crosshair nears the edge of the view (of
// the inner part of it, zoomed) the view pans after it.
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
    float pixelsPerMetre = 17;                   // the view without zoom, reference units a metre
    float scopeZoom = 3;                         // what the scope comes up at
    float maxZoom = 6;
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
    double landedAt = -1;      // and when, in game time; -1 before the first
    float zoom = 1;
    engine::Vec3 camera;    // the middle of the view, on the ground
    bool mouseAim = false;  // the crosshair follows the pointer (until a key moves it)

    void on_create() override;
    void on_frame() override;
    // Fires a round at the swayed aim point, if one is ready.
    void Fire();
    // Starts swapping the magazine for a spare.
    void Reload();
    // Brings the scope up, or takes it down.
    void ToggleScope();
    // Zooms to z (kept between 1 and maxZoom) about the crosshair.
    void set_zoom(float z);
    // No round in the magazine, none coming, none in flight and no spare left.
    bool empty() const { return rounds == 0 && reloading <= 0 && magazines <= 0 && flying == 0; }
    // A round it fired came down at `at`, on `met` (empty: on nothing).
    void landed(const std::string& met, engine::Vec3 at);
    // Where a shot would land now.
    engine::Vec3 aim_point() const;

    // The view: where a ground point shows on the screen, in reference units (y down), and
    // the ground point under a place on the screen.
    struct ScreenPoint {
        float x = 0, y = 0;
    };
    ScreenPoint to_screen(engine::Vec3 ground) const;
    engine::Vec3 to_ground(float x, float y) const;
    float scale() const { return pixelsPerMetre * zoom; }  // reference units a metre
    static void describe(engine::Schema<SniperScope>& s);

  private:
    float sway_time_ = 0;
    float last_zoom_ = 0;  // the scope's zoom when it was last taken down
    void steer(float dt);
    void follow(float dt);
    void show();
};
