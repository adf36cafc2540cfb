#include "mission/SniperScope.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/SniperTarget.hpp"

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
    if (d.length() > range) to = muzzle + d * (range / d.length());
    engine::SceneObject* met = first_hit(runtime(), muzzle, to, crosshair.get());
    lastHit = met ? met->name : "";
    log().info("shot " + std::to_string(shots) + ": " + (met ? met->name : "missed"));
    for (engine::SceneObject* o = met; o; o = o->parent()) {
        if (auto* t = o->get<SniperTarget>()) {
            t->hit();
            break;
        }
    }
    if (rounds == 0) Reload();
    show();
}

engine::SceneObject* SniperScope::first_hit(const engine::Runtime& rt, Vec3 from, Vec3 to,
                                            const engine::SceneObject* ignore) {
    std::vector<engine::Collider*> solid;
    auto keep = [&](engine::Collider* c) {
        if (c->isTrigger || !c->is_active_and_enabled()) return;
        for (const engine::SceneObject* o = &c->object(); o; o = o->parent())
            if (o == ignore) return;
        solid.push_back(c);
    };
    for (auto* c : rt.find_components<engine::BoxCollider>()) keep(c);
    for (auto* c : rt.find_components<engine::CircleCollider>()) keep(c);
    if (solid.empty()) return nullptr;
    // Walk the line in short steps; the first collider that holds a step's point is met.
    const float length = engine::distance(from, to);
    const float step = 0.05f;
    const int steps = std::max(1, static_cast<int>(std::ceil(length / step)));
    for (int i = 0; i <= steps; ++i) {
        Vec3 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
        for (auto* c : solid)
            if (c->contains(p)) return &c->object();
    }
    return nullptr;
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
