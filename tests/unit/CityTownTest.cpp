// The city's town as a place to drive: its buildings, tree trunks and lamp posts stop the
// player's car as a wall does, and none of them stands where anything of the city moves,
// waits or is looked for (a lane, a walk path, a zone, a spawn, another collider, another
// piece).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "mission/onlinegorev.hpp"
#include "sdk/PopulationWalkers.hpp"
#include "sdk/TrafficVehicles.hpp"
#include "tests/ShippedProject.hpp"
#include "traffic/SemaphoreMovementSide.hpp"

namespace {

using engine::SceneObject;
using engine::Vec3;

constexpr float kDt = 0.02f;

// The city in free driving: no mission's zone or clock in the way.
std::unique_ptr<engine::Runtime> city() {
    auto rt = shipped::runtime();
    rt->store().set_int("arabalevelID", 6);
    std::string errors;
    EXPECT_TRUE(rt->load_scene_now("sehir", errors)) << errors;
    rt->run_frame(kDt);
    return rt;
}

void each_object(SceneObject& o, const std::function<void(SceneObject&)>& f) {
    f(o);
    for (const auto& c : o.children()) each_object(*c, f);
}

bool below(const SceneObject& o, const char* root) {
    const SceneObject* top = &o;
    while (top->parent()) top = top->parent();
    return top->name == root;
}

// A piece of the town that a car cannot pass: a collider of its own, no body.
struct Solid {
    const engine::Collider* collider;
    Vec3 centre;
    float reach;  // no part of it lies further from the centre
};

std::vector<Solid> solids(engine::Runtime& rt) {
    std::vector<Solid> out;
    for (const auto& r : rt.roots())
        each_object(*r, [&](SceneObject& o) {
            if (!below(o, "Town") && !below(o, "StreetLights")) return;
            for (const auto& c : o.components()) {
                auto* col = dynamic_cast<const engine::Collider*>(c.get());
                if (!col || col->is_trigger() || col->attached_body()) continue;
                Vec3 s = o.local_scale();
                float reach = 0;
                if (auto* b = dynamic_cast<const engine::BoxCollider*>(col))
                    reach = std::hypot(b->size().x * s.x, b->size().z * s.z) / 2;
                else if (auto* circle = dynamic_cast<const engine::CircleCollider*>(col))
                    reach = circle->radius() * std::max(s.x, s.z);
                out.push_back({col, o.position(), reach});
            }
        });
    return out;
}

// The solid piece that some point within `clearance` of `p` lies in, if any: the disc about
// p is sampled in rings a third of the clearance apart, 16 points each.
const Solid* within(const std::vector<Solid>& town, Vec3 p, float clearance) {
    for (const Solid& s : town) {
        if (std::hypot(p.x - s.centre.x, p.z - s.centre.z) > s.reach + clearance + 0.01f) continue;
        if (s.collider->contains(p)) return &s;
        for (int ring = 1; ring <= 3; ++ring)
            for (int k = 0; k < 16; ++k) {
                float a = static_cast<float>(k) * 6.2831853f / 16, d = clearance * ring / 3;
                if (s.collider->contains(p + Vec3{std::cos(a) * d, 0, std::sin(a) * d})) return &s;
            }
    }
    return nullptr;
}

// Along a polyline every half metre, back to its start for a loop.
void along(const std::vector<Vec3>& pts, bool loop, const std::function<void(Vec3)>& f) {
    if (pts.empty()) return;
    f(pts[0]);
    const size_t legs = pts.size() - 1 + (loop && pts.size() > 2 ? 1 : 0);
    for (size_t i = 0; i < legs; ++i) {
        Vec3 a = pts[i], b = pts[(i + 1) % pts.size()];
        int steps = std::max(1, static_cast<int>((b - a).length() / 0.5f));
        for (int k = 1; k <= steps; ++k)
            f(a + (b - a) * (static_cast<float>(k) / static_cast<float>(steps)));
    }
}

std::string name_of(const Solid* s) { return s ? s->collider->object().path() : ""; }

TEST(CityTown, NoSolidPieceStandsWhereTheCityMovesOrWaits) {
    auto rt = city();
    const std::vector<Solid> town = solids(*rt);
    ASSERT_FALSE(town.empty());
    int lanes = 0, paths = 0, others = 0;
    for (const auto& r : rt->roots())
        each_object(*r, [&](SceneObject& o) {
            if (below(o, "Town") || below(o, "StreetLights")) return;
            // A car in its lane is 2 m wide: the lane keeps its road's half clear of walls.
            if (auto* lane = o.get<TrafficLane>()) {
                ++lanes;
                along(lane->points, lane->loop, [&](Vec3 p) {
                    const Solid* in = within(town, p, 3.3f);
                    EXPECT_EQ(in, nullptr)
                        << o.path() << " at " << p.x << ", " << p.z << " by " << name_of(in);
                });
            }
            if (auto* path = o.get<WalkPath>()) {
                ++paths;
                along(path->points, path->loop, [&](Vec3 p) {
                    const Solid* in = within(town, p, 1.f);
                    EXPECT_EQ(in, nullptr)
                        << o.path() << " at " << p.x << ", " << p.z << " by " << name_of(in);
                });
            }
            // Spawns (the player's too) with room for what comes out of them.
            if (o.name == "PlayerStart" || o.get<SpawnPoint>()) {
                const Solid* in = within(town, o.position(), o.name == "PlayerStart" ? 3.f : 1.f);
                EXPECT_EQ(in, nullptr) << o.path() << " by " << name_of(in);
            }
            // Every other collider, the missions' zones among them, with or without a body.
            for (const auto& c : o.components()) {
                auto* col = dynamic_cast<const engine::Collider*>(c.get());
                if (!col) continue;
                ++others;
                for (const Solid& s : town) {
                    const SceneObject& piece = s.collider->object();
                    if (std::hypot(o.position().x - s.centre.x, o.position().z - s.centre.z) >
                        s.reach + 60)
                        continue;
                    // Over the piece's footprint, every quarter metre.
                    bool overlap = false;
                    for (float x = -s.reach; x <= s.reach && !overlap; x += 0.25f)
                        for (float z = -s.reach; z <= s.reach && !overlap; z += 0.25f) {
                            Vec3 p = piece.position() + Vec3{x, 0, z};
                            overlap = s.collider->contains(p) && col->contains(p);
                        }
                    EXPECT_FALSE(overlap) << o.path() << " overlaps " << piece.path();
                }
            }
        });
    // Nor does one piece stand in another (a house inside the palace).
    for (size_t i = 0; i < town.size(); ++i)
        for (size_t j = i + 1; j < town.size(); ++j) {
            const Solid &a = town[i], &b = town[j];
            if (std::hypot(a.centre.x - b.centre.x, a.centre.z - b.centre.z) > a.reach + b.reach)
                continue;
            bool overlap = false;
            for (float x = -a.reach; x <= a.reach && !overlap; x += 0.25f)
                for (float z = -a.reach; z <= a.reach && !overlap; z += 0.25f) {
                    Vec3 p = a.centre + Vec3{x, 0, z};
                    overlap = a.collider->contains(p) && b.collider->contains(p);
                }
            EXPECT_FALSE(overlap) << name_of(&a) << " overlaps " << name_of(&b);
        }
    // The city was searched, not an empty scene.
    EXPECT_GT(lanes, 0);
    EXPECT_GT(paths, 0);
    EXPECT_GT(others, 0);
}

// Driven north at it at full throttle, the car's nose gets to the piece and no further.
struct Approach {
    const char* piece;
    Vec3 from;   // where the car starts
    float face;  // the piece's near side along z
};

TEST(CityTown, TheCarStopsAtABuildingATreeAndALampPost) {
    const Approach cases[] = {
        // From the main street north at a house's front (z 12.49 to 25.4).
        {"Town/Building1", {80, 0, 1}, 12.495f},
        // The same way at a tree on the pavement, the house behind it.
        {"Town/Tree1", {73, 0, 1}, 9.3f - 0.4f},
        // North across the pavement at a lamp post, a tree behind it.
        {"StreetLights/Lamp6", {105, 0, 1}, 9 - 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        auto rt = city();
        ASSERT_NE(rt->find(c.piece), nullptr);
        SceneObject* car = rt->find_with_tag("Player");
        ASSERT_NE(car, nullptr);
        auto* body = car->get<engine::BoxCollider>();
        ASSERT_NE(body, nullptr);
        car->set_position(c.from);
        car->set_rotation(engine::Quat::from_euler({0, 0, 0}));
        rt->run_frame(kDt);
        rt->input().queue_down("Up");
        float furthest = -1e9f;
        for (int i = 0; i < 250; ++i) {
            rt->run_frame(kDt);
            Vec3 p = car->position();
            furthest = std::max(furthest, p.z + body->size().z / 2);
        }
        EXPECT_LE(furthest, c.face + 0.15f);
        EXPECT_GE(furthest, c.face - 0.5f);  // it did drive up to it
    }
}

// The city plays by day; following the van is the one mission played after dark.
TEST(CityTown, TheCityPlaysByDayAndTheFollowMissionAfterDark) {
    for (int mission = 0; mission <= 6; ++mission) {
        SCOPED_TRACE(mission);
        auto rt = shipped::runtime();
        rt->store().set_int("arabalevelID", mission);
        std::string errors;
        ASSERT_TRUE(rt->load_scene_now("sehir", errors)) << errors;
        rt->run_frame(kDt);
        const bool following = rt->find("CityMissions/Follow")->active_self();
        EXPECT_EQ(following, mission == 3);
        EXPECT_EQ(rt->render().skybox != nullptr, following);
    }
}

// Where a player starts or parks has room: nothing solid within 3 m of a bay the city's
// parking asks for (at every place it may be put), within 1 m of a crosswalk, nor across the
// way ahead of the car where a level or mission starts it.
struct Rect {
    Vec3 centre, right, forward;
    float half_w, half_l;
};

Rect box_of(const SceneObject& o) {
    auto* b = o.get<engine::BoxCollider>();
    Vec3 s = o.local_scale(), rt = o.right(), fw = o.forward();
    rt.y = fw.y = 0;
    return {o.position() + o.rotation().rotate(b->center()), rt, fw, b->size().x * s.x / 2,
            b->size().z * s.z / 2};
}

float distance_to(const Rect& r, Vec3 p) {
    Vec3 d = p - r.centre;
    float x = std::fabs(d.x * r.right.x + d.z * r.right.z) - r.half_w;
    float z = std::fabs(d.x * r.forward.x + d.z * r.forward.z) - r.half_l;
    return std::hypot(std::max(x, 0.f), std::max(z, 0.f));
}

// The nearest any solid piece of the town comes to the rectangle, over its footprint every
// tenth of a metre, and which piece it is.
std::pair<float, const Solid*> nearest(const std::vector<Solid>& town, const Rect& r) {
    std::pair<float, const Solid*> best{1e9f, nullptr};
    for (const Solid& s : town) {
        if (distance_to(r, s.centre) - s.reach > 10) continue;
        for (float x = -s.reach; x <= s.reach; x += 0.1f)
            for (float z = -s.reach; z <= s.reach; z += 0.1f) {
                Vec3 p = s.centre + Vec3{x, 0, z};
                if (!s.collider->contains(p)) continue;
                if (float d = distance_to(r, p); d < best.first) best = {d, &s};
            }
    }
    return best;
}

bool under(const SceneObject& o, const SceneObject& top) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p == &top) return true;
    return false;
}

// How far the car drives straight on before a standing collider (not its own, nor a moving
// body's) meets a strip as wide as the car and half a metre more each side.
std::pair<float, std::string> room_ahead(engine::Runtime& rt, const SceneObject& car, float up_to) {
    std::vector<const engine::Collider*> standing;
    for (const auto& r : rt.roots())
        each_object(*r, [&](SceneObject& o) {
            if (!o.active_in_hierarchy() || under(o, car)) return;
            for (const auto& c : o.components())
                if (auto* col = dynamic_cast<const engine::Collider*>(c.get());
                    col && col->enabled() && !col->is_trigger() && !col->attached_body())
                    standing.push_back(col);
        });
    const Rect body = box_of(car);
    for (float d = 0; d <= up_to; d += 0.25f)
        for (float x = -body.half_w - 0.5f; x <= body.half_w + 0.5f; x += 0.25f) {
            Vec3 p = body.centre + body.forward * (body.half_l + d) + body.right * x;
            for (const auto* col : standing)
                if (col->contains(p)) return {d, col->object().path()};
        }
    return {up_to, ""};
}

struct Play {
    const char* scene;
    const char* key;  // the saved key that picks what the scene plays, if any
    int level;
};

TEST(CityTown, WhereAPlayerStartsOrParksThereIsRoom) {
    std::vector<Play> plays;
    for (int mission = 0; mission <= 7; ++mission)
        plays.push_back({"sehir", "arabalevelID", mission});
    for (int level = 0; level < 12; ++level) plays.push_back({"gorev", "TruckLevelID", level});
    plays.push_back({"egitim4", nullptr, 0});  // the flying lesson, on its runway
    for (const Play& play : plays) {
        SCOPED_TRACE(std::string(play.scene) + " " + std::to_string(play.level));
        auto rt = shipped::runtime();
        rt->store().set_int("TruckLevelNum", 12);
        if (play.key) rt->store().set_int(play.key, play.level);
        std::string errors;
        ASSERT_TRUE(rt->load_scene_now(play.scene, errors)) << errors;
        for (int i = 0; i < 5; ++i) rt->run_frame(kDt);
        SceneObject* car = rt->find_with_tag("Player");
        ASSERT_NE(car, nullptr);
        auto [room, by] = room_ahead(*rt, *car, 8);
        EXPECT_GE(room, 8.f) << "a wall ahead of the start: " << by;
        // The town and its crosswalks and bays are the same whichever mission plays.
        if (std::string(play.scene) != "sehir" || play.level != 0) continue;
        const std::vector<Solid> town = solids(*rt);
        // Every crosswalk, and the bay at each place the mission may put it.
        struct Keep {
            std::string what;
            Rect rect;
            float clear;
        };
        std::vector<Keep> keep;
        for (const auto& r : rt->roots())
            each_object(*r, [&](SceneObject& o) {
                if (o.get<SemaphoreMovementSide>()) keep.push_back({o.path(), box_of(o), 1});
                if (auto* places = o.get<onlinegorev>(); places && places->Vehicle.get()) {
                    const SceneObject& bay = *places->Vehicle.get();
                    for (const auto& at : places->Spawnyerler) {
                        if (!at.get()) continue;
                        Rect r = box_of(bay);
                        r.centre = at.get()->position();
                        keep.push_back({at.get()->path(), r, 3});
                    }
                }
            });
        EXPECT_FALSE(keep.empty());
        for (const Keep& k : keep) {
            auto [d, piece] = nearest(town, k.rect);
            EXPECT_GE(d, k.clear) << k.what << " by " << name_of(piece);
        }
    }
}

}  // namespace
