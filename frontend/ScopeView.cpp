#include "frontend/ScopeView.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "frontend/Renderer.hpp"
#include "mission/SniperBullet.hpp"
#include "mission/SniperScope.hpp"
#include "mission/SniperTarget.hpp"

namespace frontend {

using engine::Vec3;

namespace {

constexpr SDL_Color kDark{12, 14, 18, 255};
constexpr SDL_Color kTarget{220, 40, 40, 255};
constexpr SDL_Color kCivilian{60, 120, 230, 255};
constexpr SDL_Color kTracer{255, 236, 160, 230};
constexpr SDL_Color kReticle{10, 10, 12, 255};
constexpr SDL_Color kGauge{240, 240, 240, 220};

// How long the puff where a round came down shows, in seconds.
constexpr float kPuffSeconds = 0.5f;

const SniperScope* live_scope(const engine::Runtime& rt) {
    for (auto* s : rt.find_components<SniperScope>())
        if (s->is_active_and_enabled()) return s;
    return nullptr;
}

}  // namespace

void ScopeView::ground(Renderer& r, const engine::Runtime& rt,
                       const std::vector<engine::SceneObject*>& people,
                       const std::vector<engine::SceneObject*>& scopes) {
    for (auto* o : people) {
        auto* t = o->get<SniperTarget>();
        if (!t) continue;
        const SDL_Color mark = t->civilian ? kCivilian : kTarget;
        if (t->vehicle) {
            auto* b = o->get<engine::BoxCollider>();
            const float w = b ? b->size.x : 1.8f, l = b ? b->size.z : 4.2f;
            const Vec3 c = o->position() + o->rotation().rotate(b ? b->center : Vec3{});
            SDL_Color paint = t->down ? SDL_Color{70, 64, 60, 255}
                                      : SDL_Color{static_cast<Uint8>(mark.r * 3 / 4),
                                                  static_cast<Uint8>(mark.g * 3 / 4),
                                                  static_cast<Uint8>(mark.b * 3 / 4), 255};
            r.draw_car(c, o->right(), o->forward(), w, l, paint);
            // Whoever is at the wheel, seen through the roof.
            r.disc(r.world_to_screen(c), 0.45f * r.ppm_, t->down ? kDark : mark);
            continue;
        }
        const SDL_FPoint p = r.world_to_screen(o->position());
        r.disc(p, 0.6f * r.ppm_, kDark);
        r.disc(p, 0.5f * r.ppm_, mark);
        r.disc(p, 0.22f * r.ppm_, {60, 40, 30, 255});  // the head, from above
    }
    for (auto* o : scopes) {
        auto* s = o->get<SniperScope>();
        if (!s || !s->enabled()) continue;
        r.line(r.world_to_screen(s->muzzle), r.world_to_screen(s->aim_point()), 1,
               {240, 240, 240, 40});
        const float since = static_cast<float>(rt.time().time - s->landedAt);
        if (s->landedAt >= 0 && since >= 0 && since < kPuffSeconds) {
            const float k = since / kPuffSeconds;
            r.ring(r.world_to_screen(s->lastLanding), (0.2f + 0.6f * k) * r.ppm_,
                   std::max(1.f, 0.12f * r.ppm_),
                   {230, 220, 200, static_cast<Uint8>(200 * (1 - k))});
        }
    }
    // Rounds in flight: a short tracer behind each.
    for (auto* b : rt.find_components<SniperBullet>()) {
        if (b->landed) continue;
        Vec3 d{b->direction.x, 0, b->direction.z};
        const float n = d.length();
        if (n < 1e-6f) continue;
        const Vec3 head = b->object().position();
        const Vec3 tail = head - d * (std::min(b->flown, 4.0f) / n);
        r.line(r.world_to_screen(tail), r.world_to_screen(head), std::max(2.f, 0.12f * r.ppm_),
               kTracer);
    }
}

bool ScopeView::aiming(const engine::Runtime& rt) { return live_scope(rt) != nullptr; }

void ScopeView::overlay(Renderer& r, const engine::Runtime& rt) {
    const SniperScope* s = live_scope(rt);
    if (!s) return;
    const SDL_FPoint a = r.world_to_screen(s->aim_point());
    const float w = static_cast<float>(r.out_w_), h = static_cast<float>(r.out_h_);
    if (s->zoom > 1) {
        // The scope's circle round the crosshair; beyond it the tube is dark.
        const float radius = 0.42f * std::min(w, h);
        const float far = std::hypot(w, h) + radius;
        r.ring(a, (radius + far) / 2, far - radius, {8, 8, 10, 240});
        r.ring(a, radius, std::max(3.f, radius * 0.03f), kReticle);
        // Fine hairs across, heavier posts towards the rim, a tick every metre on the ground.
        r.line({a.x - radius, a.y}, {a.x + radius, a.y}, 1.5f, kReticle);
        r.line({a.x, a.y - radius}, {a.x, a.y + radius}, 1.5f, kReticle);
        const float post = radius * 0.55f;
        for (float side : {-1.f, 1.f}) {
            r.line({a.x + side * post, a.y}, {a.x + side * radius, a.y}, 6, kReticle);
            r.line({a.x, a.y + side * post}, {a.x, a.y + side * radius}, 6, kReticle);
        }
        const float metre = r.ppm_;
        for (int i = 1; metre * static_cast<float>(i) < post && i < 40; ++i) {
            const float d = metre * static_cast<float>(i);
            for (float side : {-1.f, 1.f}) {
                r.disc({a.x + side * d, a.y}, 2.5f, kReticle);
                r.disc({a.x, a.y + side * d}, 2.5f, kReticle);
            }
        }
        r.disc(a, 2.5f, kTarget);
        const std::string power = "x" + std::to_string(static_cast<int>(std::lround(s->zoom)));
        r.text(power, {a.x + radius * 0.62f, a.y + radius * 0.62f, 60 * r.scale_, 30 * r.scale_},
               {230, 230, 230, 255}, -1, 20 * r.scale_);
    } else {
        const float radius = 1.5f * r.ppm_;
        r.ring(a, radius, 2, kReticle);
        r.line({a.x - radius * 1.3f, a.y}, {a.x + radius * 1.3f, a.y}, 2, kReticle);
        r.line({a.x, a.y - radius * 1.3f}, {a.x, a.y + radius * 1.3f}, 2, kReticle);
        r.disc(a, 2, kTarget);
    }

    // In the lower left corner, clear of the banner along the bottom: a pip for each round,
    // the breath as a bar under them.
    const float k = r.scale_;
    const float x0 = 16 * k, y0 = h - (16 + 64) * k;
    r.fill({x0, y0, 280 * k, 64 * k}, {16, 18, 24, 170});
    float x = x0 + 10 * k;
    for (int i = 0; i < s->magazineSize && i < 20; ++i) {
        const bool loaded = i < s->rounds && s->reloading <= 0;
        r.fill({x, y0 + 8 * k, 8 * k, 22 * k},
               loaded ? SDL_Color{214, 170, 70, 255} : SDL_Color{70, 70, 70, 200});
        x += 13 * k;
    }
    const float bar_x = x0 + 10 * k, bar_w = 170 * k, bar_y = y0 + 42 * k;
    const float left =
        s->breathSeconds > 0 ? std::clamp(s->breath / s->breathSeconds, 0.f, 1.f) : 0;
    r.fill({bar_x, bar_y, bar_w, 10 * k}, {40, 40, 40, 200});
    r.fill({bar_x, bar_y, bar_w * left, 10 * k},
           left < 0.25f ? SDL_Color{220, 90, 60, 230} : kGauge);
    r.text("Breath", {bar_x + bar_w, bar_y - 6 * k, 90 * k, 22 * k}, kGauge, -1, 16 * k);
}

}  // namespace frontend
