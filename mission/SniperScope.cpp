/*
 * Turns pointer and key input into a swaying aim point on the ground and fires rounds at it. Each
 * frame pans the view, moves the aim, updates breath and sway, advances a reload, handles the
 * reload and fire keys and then places the crosshair. `aim` is the steady point; aim_point adds
 * the sway, and the crosshair and the shot both use it, so a round goes where the crosshair shows.
 * Rounds report back through landed, which keeps `flying` in step.
 */
#include "mission/SniperScope.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperBullet.hpp"

using engine::Vec3;

void SniperScope::describe(engine::Schema<SniperScope>& s) {
    s.field("muzzle", &SniperScope::muzzle)
        .field("aim", &SniperScope::aim)
        .field("crosshair", &SniperScope::crosshair)
        .field("moveSpeed", &SniperScope::moveSpeed)
        .field("swayFree", &SniperScope::swayFree)
        .field("swayHeld", &SniperScope::swayHeld)
        .field("steadyRate", &SniperScope::steadyRate)
        .field("breathSeconds", &SniperScope::breathSeconds)
        .field("magazineSize", &SniperScope::magazineSize)
        .field("magazines", &SniperScope::magazines)
        .field("reloadTime", &SniperScope::reloadTime)
        .field("range", &SniperScope::range)
        .field("bullet", &SniperScope::bullet)
        .field("bulletSpeed", &SniperScope::bulletSpeed)
        .field("pixelsPerMetre", &SniperScope::pixelsPerMetre)
        .field("scopeZoom", &SniperScope::scopeZoom)
        .field("maxZoom", &SniperScope::maxZoom)
        .field("ammoText", &SniperScope::ammoText)
        .field("shotSound", &SniperScope::shotSound)
        .handler("Fire", &SniperScope::Fire)
        .handler("Reload", &SniperScope::Reload)
        .handler("ToggleScope", &SniperScope::ToggleScope);
}

void SniperScope::on_create() {
    rounds = magazineSize;
    sway = swayFree;
    breath = breathSeconds;
    camera = aim;
    show();
}

// The drift on each axis stays within `sway` metres of `aim`.
Vec3 SniperScope::aim_point() const {
    // Two slow waves of unlike periods: the crosshair drifts in a loose figure.
    return aim + Vec3{std::sin(sway_time_ * 1.3f), 0, std::sin(sway_time_ * 2.1f + 0.7f)} * sway;
}

// Screen y grows downwards while z grows up the screen, hence the minus sign.
SniperScope::ScreenPoint SniperScope::to_screen(Vec3 p) const {
    const auto& in = input();
    return {in.screen_width() / 2 + (p.x - camera.x) * scale(),
            in.screen_height() / 2 - (p.z - camera.z) * scale()};
}

// The inverse of to_screen: at 20 pixels to the metre, a pointer 100 pixels right of the middle
// lies 5 m right of the camera.
Vec3 SniperScope::to_ground(float x, float y) const {
    const auto& in = input();
    return {camera.x + (x - in.screen_width() / 2) / scale(), 0,
            camera.z - (y - in.screen_height() / 2) / scale()};
}

void SniperScope::set_zoom(float z) {
    // The inner max keeps the upper bound from falling below the lower one, which clamp does not
    // allow.
    z = std::clamp(z, 1.0f, std::max(1.0f, maxZoom));
    // A NaN passes through the clamp and is turned away here.
    if (!std::isfinite(z) || z == zoom) return;
    // The crosshair stays where it is on the screen; the ground around it grows.
    Vec3 keep{aim.x, camera.y, aim.z};
    // From zoom 2 to 4 the factor is 0.5, so a camera 10 m from the aim ends up 5 m from it.
    camera = keep + (camera - keep) * (zoom / z);
    zoom = z;
}

void SniperScope::ToggleScope() {
    if (zoom > 1) {
        last_zoom_ = zoom;
        set_zoom(1);
    } else {
        // Returns to the zoom that was in use at the last toggle out, or to scopeZoom when none is
        // remembered.
        set_zoom(last_zoom_ > 1 ? last_zoom_ : scopeZoom);
    }
}

void SniperScope::steer(float dt) {
    const auto& in = input();
    // The pointer first, so a zoom in the same frame keeps the crosshair under it.
    if (in.mouse_moved()) mouseAim = true;
    // Worked out again even while the pointer rests, because a panning view slides the ground
    // under it.
    if (mouseAim && in.has_mouse()) aim = to_ground(in.mouse_x(), in.mouse_y());
    // Each wheel unit multiplies the zoom by 1.25, so 4 becomes 5, then 6.25.
    if (in.wheel() != 0) set_zoom(zoom * std::pow(1.25f, in.wheel()));
    if (in.mouse_pressed("Right") || in.pressed("Z")) ToggleScope();
    Vec3 move;
    if (in.held("Left") || in.held("A")) move.x -= 1;
    if (in.held("Right") || in.held("D")) move.x += 1;
    if (in.held("Up") || in.held("W")) move.z += 1;
    if (in.held("Down") || in.held("S")) move.z -= 1;
    if (move.x != 0 || move.z != 0) {
        // The keys take over from a resting pointer, until the mouse moves again.
        mouseAim = false;
        // At zoom 4 the aim covers a quarter of the ground per second, which keeps fine aiming
        // possible.
        aim += move * (moveSpeed / zoom * dt);
    }
}

void SniperScope::follow(float dt) {
    // The part of the screen the crosshair may use before the view pans after it: nearly all
    // of it without zoom, the middle zoomed, where the scope's circle is.
    const auto& in = input();
    const float part = zoom > 1 ? 0.55f : 0.85f;
    const float lx = in.screen_width() / 2 * part, ly = in.screen_height() / 2 * part;
    ScreenPoint p = to_screen(aim);
    const float dx = p.x - in.screen_width() / 2, dy = p.y - in.screen_height() / 2;
    // Only the overshoot past the free area pans the view. On a 1280 pixel wide screen, zoomed,
    // the limit is 352: a crosshair 452 pixels right of the middle gives ex = 100, and a crosshair
    // within the limit gives 0.
    const float ex = dx - std::clamp(dx, -lx, lx), ey = dy - std::clamp(dy, -ly, ly);
    const float rate = std::min(1.0f, 4 * dt);
    camera.x += ex / scale() * rate;
    camera.z -= ey / scale() * rate;
}

void SniperScope::on_frame() {
    const float dt = time().delta;
    const auto& in = input();
    // The view pans first, so a crosshair on the pointer is under it when drawn.
    follow(dt);
    steer(dt);

    // With B still held and the breath gone, neither branch below runs, so the key must be let go
    // before breath returns. It comes back at half speed: 2 s of holding take 4 s to recover.
    const bool holding = in.held("B") && breath > 0;
    if (holding)
        breath = std::max(0.0f, breath - dt);
    else if (!in.held("B"))
        breath = std::min(breathSeconds, breath + dt * 0.5f);
    const float target = holding ? swayHeld : swayFree;
    // Capped at 1, so a long frame ends on the target value instead of swinging past it.
    sway += (target - sway) * std::min(1.0f, steadyRate * dt);
    sway_time_ += dt;

    if (reloading > 0) {
        reloading -= dt;
        if (reloading <= 0) {
            reloading = 0;
            // The whole magazine is swapped and rounds left in the old one are lost: 2 of 5
            // becomes 5, not 7.
            rounds = magazineSize;
            --magazines;
        }
    }
    // Read before the fire keys, so when both are pressed in one frame a reload that starts blocks
    // the shot.
    if (in.pressed("R")) Reload();
    if (in.pressed("Space") || in.mouse_pressed("Left")) Fire();
    if (auto* c = crosshair.get()) c->set_position(aim_point());
    show();
}

void SniperScope::Reload() {
    // This only starts the wait; on_frame fills the rifle when it runs out.
    if (reloading > 0 || magazines <= 0 || rounds == magazineSize) return;
    reloading = reloadTime;
}

void SniperScope::Fire() {
    if (reloading > 0 || rounds <= 0) return;
    --rounds;
    ++shots;
    if (auto* s = shotSound.get()) s->play();
    Vec3 to = aim_point();
    Vec3 d = to - muzzle;
    // The flight ends at the aimed point or at `range`, whichever is nearer: with a range of 300,
    // a point 120 m away gives a 120 m flight.
    const float length = std::min(d.length(), range);
    if (engine::SceneObject* round = runtime().instantiate(bullet, muzzle, {}, &object())) {
        if (auto* b = round->get<SniperBullet>()) {
            b->direction = d;
            b->speed = bulletSpeed;
            b->range = length;
            // The round flies straight at the crosshair, which must not stop it.
            b->ignore = engine::ObjectRef(crosshair.get());
            b->rifle = engine::Ref<SniperScope>(this);
            ++flying;
        } else {
            log().error("the rifle's bullet template has no SniperBullet: " + bullet.name);
            runtime().destroy(round);
        }
    }
    // An emptied rifle reloads by itself; Reload refuses when no magazine is left.
    if (rounds == 0) Reload();
    show();
}

void SniperScope::landed(const std::string& met, Vec3 at) {
    flying = std::max(0, flying - 1);
    lastHit = met;
    lastLanding = at;
    landedAt = time().time;
    log().info("shot landed: " + (met.empty() ? std::string("missed") : met));
}

void SniperScope::show() {
    auto* t = ammoText.get();
    if (!t) return;
    // Otherwise 3 rounds of 5 with two spare magazines read "Ammo 3/5 +2".
    if (reloading > 0)
        t->text = "Reloading...";
    else
        t->text = "Ammo " + std::to_string(rounds) + "/" + std::to_string(magazineSize) + " +" +
                  std::to_string(magazines);
}

CURBSIDE_COMPONENT(SniperScope)
