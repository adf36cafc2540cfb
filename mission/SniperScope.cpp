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
        .field("ammoText", &SniperScope::ammoText)
        .field("shotSound", &SniperScope::shotSound)
        .handler("Fire", &SniperScope::Fire)
        .handler("Reload", &SniperScope::Reload);
}

void SniperScope::on_create() {
    rounds = magazineSize;
    sway = swayFree;
    breath = breathSeconds;
    show();
}

Vec3 SniperScope::aim_point() const {
    // Two slow waves of unlike periods: the crosshair drifts in a loose figure.
    return aim + Vec3{std::sin(sway_time_ * 1.3f), 0, std::sin(sway_time_ * 2.1f + 0.7f)} * sway;
}

void SniperScope::on_frame() {
    const float dt = time().delta;
    const auto& in = input();
    Vec3 move;
    if (in.held("Left") || in.held("A")) move.x -= 1;
    if (in.held("Right") || in.held("D")) move.x += 1;
    if (in.held("Up") || in.held("W")) move.z += 1;
    if (in.held("Down") || in.held("S")) move.z -= 1;
    aim += move * (moveSpeed * dt);

    const bool holding = in.held("B") && breath > 0;
    if (holding)
        breath = std::max(0.0f, breath - dt);
    else if (!in.held("B"))
        breath = std::min(breathSeconds, breath + dt * 0.5f);
    const float target = holding ? swayHeld : swayFree;
    sway += (target - sway) * std::min(1.0f, steadyRate * dt);
    sway_time_ += dt;

    if (reloading > 0) {
        reloading -= dt;
        if (reloading <= 0) {
            reloading = 0;
            rounds = magazineSize;
            --magazines;
        }
    }
    if (in.pressed("R")) Reload();
    if (in.pressed("Space")) Fire();
    if (auto* c = crosshair.get()) c->set_position(aim_point());
    show();
}

void SniperScope::Reload() {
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
    const float length = std::min(d.length(), range);
    if (engine::SceneObject* round = runtime().instantiate(bullet, muzzle, {}, &object())) {
        if (auto* b = round->get<SniperBullet>()) {
            b->direction = d;
            b->speed = bulletSpeed;
            b->range = length;
            b->ignore = engine::ObjectRef(crosshair.get());
            b->rifle = engine::Ref<SniperScope>(this);
            ++flying;
        } else {
            log().error("the rifle's bullet template has no SniperBullet: " + bullet.name);
            runtime().destroy(round);
        }
    }
    if (rounds == 0) Reload();
    show();
}

void SniperScope::landed(const std::string& met, Vec3 at) {
    flying = std::max(0, flying - 1);
    lastHit = met;
    lastLanding = at;
    log().info("shot landed: " + (met.empty() ? std::string("missed") : met));
}

void SniperScope::show() {
    auto* t = ammoText.get();
    if (!t) return;
    if (reloading > 0)
        t->text = "Reloading...";
    else
        t->text = "Ammo " + std::to_string(rounds) + "/" + std::to_string(magazineSize) + " +" +
                  std::to_string(magazines);
}

CURBSIDE_COMPONENT(SniperScope)
