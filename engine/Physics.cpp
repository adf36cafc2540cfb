#include "engine/Physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
// Box2D cannot give a shape without area a mass, so flat colliders keep a sliver.
constexpr float kMinExtent = 0.005f;
constexpr float kMinMass = 1e-4f;
// Below this a transform counts as unchanged; float noise must not look like a teleport.
constexpr float kPoseEpsilon = 1e-4f;

float wrap_angle(float a) { return std::remainder(a, kTwoPi); }

// A place in the ground plane in Box2D terms: world (x, z) is Box2D (x, y). Seen that way a
// positive yaw turns clockwise, so a body's angle is the negated yaw of its object.
struct Pose {
    b2Vec2 p{0, 0};
    float angle = 0;
};

bool differs(const Pose& a, const Pose& b) {
    return std::fabs(a.p.x - b.p.x) > kPoseEpsilon || std::fabs(a.p.y - b.p.y) > kPoseEpsilon ||
           std::fabs(wrap_angle(a.angle - b.angle)) > kPoseEpsilon;
}

Pose ground_pose(const SceneObject& o) {
    Vec3 pos = o.position();
    return {{pos.x, pos.z}, -o.rotation().euler().y * kPi / 180};
}

Pose body_pose(const b2Body& b) { return {b.GetPosition(), b.GetAngle()}; }

// Where a collider's shape sits in the ground plane, and how its object scales it.
struct Placement {
    b2Vec2 center{0, 0};
    float angle = 0;
    float sx = 1, sz = 1;
};

Placement place(const Collider& c) {
    const SceneObject& o = c.object();
    Pose pose = ground_pose(o);
    Vec3 s = o.local_scale;
    b2Vec2 offset = b2Mul(b2Rot(pose.angle), b2Vec2(c.center.x * s.x, c.center.z * s.z));
    return {pose.p + offset, pose.angle, std::fabs(s.x), std::fabs(s.z)};
}

b2Vec2 ground(Vec3 p) { return {p.x, p.z}; }

// The shape a collider has on its body, in the body's frame; rebuilt when it changes.
struct ShapeKey {
    bool sensor = false;
    bool circle = false;
    b2Vec2 center{0, 0};
    float angle = 0;
    float hx = 0, hy = 0;  // half extents; a circle's radius is hx

    bool same(const ShapeKey& o) const {
        return sensor == o.sensor && circle == o.circle &&
               !differs({center, angle}, {o.center, o.angle}) &&
               std::fabs(hx - o.hx) <= kPoseEpsilon && std::fabs(hy - o.hy) <= kPoseEpsilon;
    }
};

// `frame` is the object whose body carries the collider: its own object or an ancestor.
// The offset is put together from the local transforms on the way up rather than from
// world positions, where far from the origin float rounding would look like a change.
std::optional<ShapeKey> shape_key(const Collider& c, const SceneObject& frame) {
    const SceneObject& own = c.object();
    Vec3 s = own.local_scale;
    Vec3 q{c.center.x * s.x, c.center.y * s.y, c.center.z * s.z};
    Quat turn;
    for (const SceneObject* o = &own; o != &frame && o->parent(); o = o->parent()) {
        Vec3 ps = o->parent()->local_scale;
        Vec3 lp = o->local_position;
        q = Vec3{lp.x * ps.x, lp.y * ps.y, lp.z * ps.z} + o->local_rotation.rotate(q);
        turn = o->local_rotation * turn;
    }
    ShapeKey k;
    k.sensor = c.isTrigger;
    k.center = {q.x, q.z};
    if (&own != &frame) k.angle = wrap_angle(-turn.euler().y * kPi / 180);
    Placement pl{{0, 0}, 0, std::fabs(s.x), std::fabs(s.z)};
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        k.hx = std::max(std::fabs(box->size.x) * 0.5f * pl.sx, kMinExtent);
        k.hy = std::max(std::fabs(box->size.z) * 0.5f * pl.sz, kMinExtent);
        return k;
    }
    if (auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
        k.circle = true;
        k.hx = std::max(std::fabs(circle->radius) * std::max(pl.sx, pl.sz), kMinExtent);
        return k;
    }
    return std::nullopt;
}

bool is_ancestor_or_self(const SceneObject* a, const SceneObject* of) {
    for (const SceneObject* o = of; o; o = o->parent())
        if (o == a) return true;
    return false;
}

enum class Event { Enter, Stay, Exit, Collision };

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

PairKey pair_key(std::uint64_t a, std::uint64_t b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

}  // namespace

// --- the world ------------------------------------------------------------------------------

struct Physics::Impl : b2ContactListener {
    struct ColliderEntry {
        Collider* collider = nullptr;
        std::weak_ptr<Component> alive;
        b2Fixture* fixture = nullptr;
        b2Body* body = nullptr;
        std::uint64_t owner = 0;  // id of the rigid body; 0: the object's static body
        const SceneObject* static_of = nullptr;
        ShapeKey key;
        bool removing = false;
    };
    struct BodyEntry {
        Rigidbody* rb = nullptr;
        std::weak_ptr<Component> alive;
        b2Body* body = nullptr;
        Pose written;  // what the last step left on the object
        float mass_applied = -1;
        bool mass_dirty = true;
        std::set<std::uint64_t> colliders;  // ids of the colliders whose fixtures it carries
    };
    struct StaticEntry {
        b2Body* body = nullptr;
        int users = 0;
        std::uint64_t synced = 0;  // the step that last matched it to its object
    };
    struct PairState {
        // Raised by hand rather than found: kept overlapping until a step sees the real
        // overlap (then it is an ordinary pair) or it is raised as ended.
        bool held = false;
    };

    explicit Impl(Runtime& rt) : runtime(rt), world(b2Vec2(0, 0)) {
        world.SetContactListener(this);
    }

    Runtime& runtime;
    // The hierarchy generation at which every live collider (not being removed) was last
    // known to sit on the body owner_of gives it. While the runtime still reports it, only
    // bodies coming or going can move a collider, and those touch only their own subtree, so
    // nothing has to walk the object tree again.
    std::uint64_t owners_synced = ~std::uint64_t{0};
    b2World world;
    std::uint64_t next_id = 1;
    std::uint64_t steps = 0;
    // Ordered by id, which is the order of registration: callbacks follow it.
    std::map<std::uint64_t, ColliderEntry> colliders;
    std::unordered_map<const Collider*, std::uint64_t> collider_ids;
    std::map<std::uint64_t, BodyEntry> bodies;
    std::unordered_map<const Rigidbody*, std::uint64_t> body_ids;
    std::unordered_map<const SceneObject*, StaticEntry> statics;
    std::map<PairKey, PairState> overlaps;  // trigger pairs whose entry was delivered
    std::set<PairKey> touched;              // solid contacts begun during the current step
    struct Entering {
        PairKey key;
        int side = 0;
    };
    std::deque<Entering> entering;  // entries being delivered (callbacks may nest them)

    void BeginContact(b2Contact* contact) override {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        if (a->IsSensor() || b->IsSensor() || !contact->IsTouching()) return;
        touched.insert(pair_key(a->GetUserData().pointer, b->GetUserData().pointer));
    }

    ColliderEntry* entry(std::uint64_t id) {
        auto it = colliders.find(id);
        if (it == colliders.end() || it->second.alive.expired()) return nullptr;
        return &it->second;
    }

    std::uint64_t registered_id(const Collider& c) const {
        auto it = collider_ids.find(&c);
        return it == collider_ids.end() ? 0 : it->second;
    }

    // --- bodies and fixtures --------------------------------------------------------------

    b2Body* acquire_static(const SceneObject& o) {
        StaticEntry& s = statics[&o];
        if (!s.body) {
            Pose pose = ground_pose(o);
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = pose.p;
            def.angle = pose.angle;
            s.body = world.CreateBody(&def);
        }
        ++s.users;
        return s.body;
    }

    void release_static(const SceneObject* o) {
        auto it = statics.find(o);
        if (it == statics.end()) return;
        if (--it->second.users > 0) return;
        world.DestroyBody(it->second.body);
        statics.erase(it);
    }

    // The registered rigid body a collider belongs to, 0 for none.
    std::uint64_t owner_of(const Collider& c) const {
        Rigidbody* rb = c.attached_body();
        if (!rb) return 0;
        auto it = body_ids.find(rb);
        return it == body_ids.end() ? 0 : it->second;
    }

    const SceneObject& frame_object(const ColliderEntry& e, std::uint64_t owner) const {
        if (owner) return bodies.at(owner).rb->object();
        return e.collider->object();
    }

    void attach(std::uint64_t id, ColliderEntry& e) {
        const Collider& c = *e.collider;
        e.owner = owner_of(c);
        if (e.owner) {
            BodyEntry& b = bodies.at(e.owner);
            e.body = b.body;
            b.colliders.insert(id);
        } else {
            e.static_of = &c.object();
            e.body = acquire_static(c.object());
        }
        auto key = shape_key(c, frame_object(e, e.owner));
        if (!key) return;
        e.key = *key;
        b2PolygonShape box;
        b2CircleShape circle;
        b2FixtureDef def;
        if (key->circle) {
            circle.m_p = key->center;
            circle.m_radius = key->hx;
            def.shape = &circle;
        } else {
            box.SetAsBox(key->hx, key->hy, key->center, key->angle);
            def.shape = &box;
        }
        def.isSensor = key->sensor;
        def.density = 1;
        def.userData.pointer = static_cast<std::uintptr_t>(id);
        e.fixture = e.body->CreateFixture(&def);
        e.collider->fixture = e.fixture;
        if (e.owner) bodies.at(e.owner).mass_dirty = true;
    }

    void detach(std::uint64_t id, ColliderEntry& e) {
        if (e.fixture) e.body->DestroyFixture(e.fixture);
        if (e.owner) {
            auto it = bodies.find(e.owner);
            if (it != bodies.end()) {
                it->second.mass_dirty = true;
                it->second.colliders.erase(id);
            }
        } else if (e.static_of) {
            release_static(e.static_of);
        }
        if (!e.alive.expired()) e.collider->fixture = nullptr;
        e.fixture = nullptr;
        e.body = nullptr;
        e.owner = 0;
        e.static_of = nullptr;
    }

    bool owners_in_sync() const { return owners_synced == runtime.hierarchy_generation(); }

    // Puts every collider on the body it now belongs to (after a body came or went).
    void reattach_all() {
        for (auto& [id, e] : colliders) {
            if (e.alive.expired() || e.removing) continue;
            if (e.body && owner_of(*e.collider) == e.owner) continue;
            detach(id, e);
            attach(id, e);
        }
        owners_synced = runtime.hierarchy_generation();
    }

    // As reattach_all, for the given colliders only (in id order, as reattach_all goes).
    void reattach(const std::set<std::uint64_t>& ids) {
        for (std::uint64_t id : ids) {
            auto it = colliders.find(id);
            if (it == colliders.end()) continue;
            ColliderEntry& e = it->second;
            if (e.alive.expired() || e.removing) continue;
            if (e.body && owner_of(*e.collider) == e.owner) continue;
            detach(id, e);
            attach(id, e);
        }
    }

    // The registered colliders on `root` and below: the only ones a body added to `root` can
    // take over.
    void colliders_under(const SceneObject& root, std::set<std::uint64_t>& out) const {
        for (const auto& comp : root.components()) {
            auto* c = dynamic_cast<const Collider*>(comp.get());
            if (!c) continue;
            if (std::uint64_t id = registered_id(*c)) out.insert(id);
        }
        for (const auto& child : root.children()) colliders_under(*child, out);
    }

    void apply_mass(BodyEntry& b) {
        b.mass_dirty = false;
        b.mass_applied = b.rb->mass;
        if (b.body->GetType() != b2_dynamicBody) return;
        float area = 0;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
            b2MassData md;
            f->GetShape()->ComputeMass(&md, 1);
            area += md.mass;
        }
        if (area <= 0) return;
        float density = std::max(b.rb->mass, kMinMass) / area;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
        b.body->ResetMassData();
    }

    // Components that went away without unregistering leave entries behind; they are
    // dropped without callbacks, since there is nobody left to tell.
    void sweep() {
        for (auto it = colliders.begin(); it != colliders.end();) {
            if (!it->second.alive.expired()) {
                ++it;
                continue;
            }
            std::uint64_t id = it->first;
            detach(id, it->second);
            std::erase_if(overlaps, [id](const auto& p) {
                return p.first.first == id || p.first.second == id;
            });
            std::erase_if(collider_ids, [id](const auto& p) { return p.second == id; });
            it = colliders.erase(it);
        }
        bool lost_body = false;
        for (auto it = bodies.begin(); it != bodies.end();) {
            if (!it->second.alive.expired()) {
                ++it;
                continue;
            }
            std::uint64_t id = it->first;
            for (auto& [cid, e] : colliders)
                if (e.owner == id) detach(cid, e);
            world.DestroyBody(it->second.body);
            std::erase_if(body_ids, [id](const auto& p) { return p.second == id; });
            it = bodies.erase(it);
            lost_body = true;
        }
        if (lost_body) reattach_all();
    }

    // --- stepping -------------------------------------------------------------------------

    void prepare() {
        for (auto& [id, b] : bodies) {
            b2BodyType type = b.rb->isKinematic ? b2_kinematicBody : b2_dynamicBody;
            if (b.body->GetType() != type) {
                b.body->SetType(type);
                b.mass_dirty = true;
            }
        }
        // Fields set by code (size, trigger flag, centre) and reparenting show up here.
        bool owners_known = owners_in_sync();
        for (auto& [id, e] : colliders) {
            std::uint64_t owner = owners_known ? e.owner : owner_of(*e.collider);
            bool rebuild = owner != e.owner || !e.body;
            if (!rebuild) {
                auto key = shape_key(*e.collider, frame_object(e, owner));
                rebuild = key && !key->same(e.key);
            }
            if (!rebuild) continue;
            detach(id, e);
            attach(id, e);
        }
        owners_synced = runtime.hierarchy_generation();
        for (auto& [id, b] : bodies)
            if (b.mass_dirty || b.mass_applied != b.rb->mass) apply_mass(b);

        // In registration order, not by address, so that runs repeat exactly.
        ++steps;
        for (auto& [id, e] : colliders) {
            if (e.owner || !e.static_of) continue;
            StaticEntry& s = statics.at(e.static_of);
            if (s.synced == steps) continue;
            s.synced = steps;
            Pose now = ground_pose(*e.static_of);
            if (differs(now, body_pose(*s.body))) s.body->SetTransform(now.p, now.angle);
        }
        for (auto& [id, b] : bodies) {
            Pose now = ground_pose(b.rb->object());
            Vec3 v = b.rb->velocity;
            if (b.body->GetType() == b2_kinematicBody) {
                if (differs(now, body_pose(*b.body))) b.body->SetTransform(now.p, now.angle);
            } else if (differs(now, b.written)) {
                b.body->SetTransform(now.p, now.angle);
            }
            b.body->SetLinearVelocity({v.x, v.z});
            b.body->SetAwake(true);
            b.written = now;
        }
    }

    void write_back() {
        for (auto& [id, b] : bodies) {
            SceneObject& o = b.rb->object();
            Pose now = body_pose(*b.body);
            if (b.body->GetType() == b2_kinematicBody) {
                // The object leads a kinematic body; its velocity only pushed others.
                if (differs(now, b.written)) b.body->SetTransform(b.written.p, b.written.angle);
                continue;
            }
            if (now.p.x != b.written.p.x || now.p.y != b.written.p.y) {
                Vec3 pos = o.position();
                o.set_position({now.p.x, pos.y, now.p.y});
            }
            float turn = wrap_angle(now.angle - b.written.angle);
            if (std::fabs(turn) > kPoseEpsilon)
                o.set_rotation(Quat::from_euler({0, -turn * 180 / kPi, 0}) * o.rotation());
            b2Vec2 v = b.body->GetLinearVelocity();
            b.rb->velocity = {v.x, b.rb->velocity.y, v.y};
            b.written = ground_pose(o);
        }
    }

    bool pairs_with(const ColliderEntry& a, const ColliderEntry& b) const {
        if (a.body == b.body) return false;
        // Body-less colliders of one object tree are one piece of scenery.
        if (!a.owner && !b.owner) {
            const SceneObject* oa = &a.collider->object();
            const SceneObject* ob = &b.collider->object();
            if (is_ancestor_or_self(oa, ob) || is_ancestor_or_self(ob, oa)) return false;
        }
        return true;
    }

    // Box2D pairs only bodies of which one is dynamic, so trigger overlaps are found here for
    // every kind of body.
    std::set<PairKey> find_overlaps() {
        struct Query : b2QueryCallback {
            std::vector<b2Fixture*> found;
            bool ReportFixture(b2Fixture* f) override {
                found.push_back(f);
                return true;
            }
        };
        std::set<PairKey> out;
        for (auto& [id, e] : colliders) {
            if (!e.fixture || !e.fixture->IsSensor()) continue;
            const b2Transform& xf = e.body->GetTransform();
            b2AABB box;
            e.fixture->GetShape()->ComputeAABB(&box, xf, 0);
            Query q;
            world.QueryAABB(&q, box);
            for (b2Fixture* f : q.found) {
                std::uint64_t other = f->GetUserData().pointer;
                if (other == id) continue;
                ColliderEntry* oe = entry(other);
                if (!oe || !pairs_with(e, *oe)) continue;
                if (b2TestOverlap(e.fixture->GetShape(), 0, f->GetShape(), 0, xf,
                                  f->GetBody()->GetTransform()))
                    out.insert(pair_key(id, other));
            }
        }
        return out;
    }

    void step(float dt) {
        sweep();
        prepare();
        touched.clear();
        world.Step(dt, 8, 3);
        write_back();

        std::set<PairKey> now = find_overlaps();
        std::vector<std::pair<PairKey, Event>> events;
        for (const PairKey& k : touched) events.push_back({k, Event::Collision});
        touched.clear();
        std::map<PairKey, Event> triggers;
        for (auto& [k, state] : overlaps) {
            if (now.count(k) || state.held)
                triggers[k] = Event::Stay;
            else
                triggers[k] = Event::Exit;
        }
        for (const PairKey& k : now)
            if (!overlaps.count(k)) triggers[k] = Event::Enter;
        for (auto& [k, ev] : triggers) events.push_back({k, ev});

        for (auto& [k, ev] : events) deliver_found(k, ev, now.count(k) > 0);
    }

    // The overlap set changes as each event goes out, so a collider that vanishes during a
    // callback gets its exit from remove_collider exactly once and nothing after it.
    void deliver_found(const PairKey& k, Event ev, bool overlapping) {
        ColliderEntry* a = entry(k.first);
        ColliderEntry* b = entry(k.second);
        if (!a || !b) return;
        switch (ev) {
            case Event::Enter:
                overlaps[k] = {};
                break;
            case Event::Stay: {
                auto it = overlaps.find(k);
                if (it == overlaps.end()) return;
                if (overlapping) it->second.held = false;
                break;
            }
            case Event::Exit:
                if (!overlaps.erase(k)) return;
                break;
            case Event::Collision:
                break;
        }
        bool needs_pair = ev == Event::Enter || ev == Event::Stay;
        auto still = [this, k, needs_pair] {
            if (!entry(k.first) || !entry(k.second)) return false;
            return !needs_pair || overlaps.count(k) > 0;
        };
        if (ev != Event::Enter) {
            deliver(*a->collider, *b->collider, ev, still);
            return;
        }
        entering.push_back({k, 0});
        deliver(*a->collider, *b->collider, ev, still, &entering.back().side);
        entering.pop_back();
    }

    // An entry cut short by a removal ends only for the sides it already reached.
    int sides_entered(const PairKey& k) const {
        for (const auto& e : entering)
            if (e.key == k) return e.side;
        return 2;
    }

    // --- callbacks ------------------------------------------------------------------------

    static void call(Component& c, Event ev, const Contact& contact) {
        switch (ev) {
            case Event::Enter:
                c.on_trigger_enter(contact);
                break;
            case Event::Stay:
                c.on_trigger_stay(contact);
                break;
            case Event::Exit:
                c.on_trigger_exit(contact);
                break;
            case Event::Collision:
                c.on_collision(contact);
                break;
        }
    }

    // One side: the collider's object and, as for a compound body, the object of the rigid
    // body it belongs to.
    template <class Still>
    static void deliver_side(Collider& self, Collider& other, Event ev, const Still& still) {
        std::vector<SceneObject*> targets{&self.object()};
        if (Rigidbody* rb = self.attached_body(); rb && &rb->object() != &self.object())
            targets.push_back(&rb->object());
        Contact contact{&other, &other.object()};
        for (SceneObject* target : targets) {
            // A callback may add components; go over the ones there now.
            std::vector<std::shared_ptr<Component>> comps = target->components();
            for (const auto& comp : comps) {
                if (!still()) return;
                if (comp->is_active_and_enabled()) call(*comp, ev, contact);
            }
        }
    }

    // Side a first, then side b; `progress` tells which side is being told (1, 2), and
    // `sides` limits the delivery to the first ones.
    template <class Still>
    static void deliver(Collider& a, Collider& b, Event ev, const Still& still,
                        int* progress = nullptr, int sides = 2) {
        // Keeps both colliders in memory for the whole delivery, whatever the callbacks do.
        auto hold_a = a.weak_from_this().lock();
        auto hold_b = b.weak_from_this().lock();
        if (progress) *progress = 1;
        if (sides >= 1) deliver_side(a, b, ev, still);
        if (progress) *progress = 2;
        if (sides >= 2) deliver_side(b, a, ev, still);
    }
};

Physics::Physics(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {}

Physics::~Physics() {
    for (auto& [id, e] : impl_->colliders)
        if (!e.alive.expired()) e.collider->fixture = nullptr;
    for (auto& [id, b] : impl_->bodies)
        if (!b.alive.expired()) b.rb->body = nullptr;
}

void Physics::step(float dt) { impl_->step(dt); }

std::optional<RayHit> Physics::raycast_down(Vec3 origin, float max_distance) const {
    std::optional<RayHit> best;
    for (auto& [id, e] : impl_->colliders) {
        if (e.alive.expired() || e.removing) continue;
        Collider& c = *e.collider;
        if (!c.is_active_and_enabled() || !c.contains(origin)) continue;
        float y = c.object().position().y;
        float distance = origin.y - y;
        if (distance < 0 || distance > max_distance) continue;
        if (best && distance >= best->distance) continue;
        best = RayHit{&c, &c.object(), {origin.x, y, origin.z}, distance};
    }
    return best;
}

void Physics::raise_trigger_enter(Collider& a, Collider& b) {
    std::uint64_t ia = impl_->registered_id(a), ib = impl_->registered_id(b);
    if (ia && ib && ia != ib) impl_->overlaps.try_emplace(pair_key(ia, ib), Impl::PairState{true});
    Impl::deliver(a, b, Event::Enter, [] { return true; });
}

void Physics::raise_trigger_stay(Collider& a, Collider& b) {
    Impl::deliver(a, b, Event::Stay, [] { return true; });
}

void Physics::raise_trigger_exit(Collider& a, Collider& b) {
    std::uint64_t ia = impl_->registered_id(a), ib = impl_->registered_id(b);
    if (ia && ib) impl_->overlaps.erase(pair_key(ia, ib));
    Impl::deliver(a, b, Event::Exit, [] { return true; });
}

void Physics::raise_collision(Collider& a, Collider& b) {
    Impl::deliver(a, b, Event::Collision, [] { return true; });
}

void Physics::add_collider(Collider& c) {
    Impl& im = *impl_;
    if (std::uint64_t old = im.registered_id(c)) {
        auto it = im.colliders.find(old);
        if (it != im.colliders.end() && it->second.alive.lock().get() == &c) return;
        im.sweep();  // a collider that died unregistered left its address behind
    }
    std::uint64_t id = im.next_id++;
    Impl::ColliderEntry& e = im.colliders[id];
    e.collider = &c;
    e.alive = c.weak_from_this();
    im.collider_ids[&c] = id;
    im.attach(id, e);
}

void Physics::remove_collider(Collider& c) {
    Impl& im = *impl_;
    std::uint64_t id = im.registered_id(c);
    if (!id) return;
    auto it = im.colliders.find(id);
    if (it == im.colliders.end() || it->second.removing) return;
    it->second.removing = true;

    // Exits go out while the collider is still in place, in registration order.
    std::vector<PairKey> ended;
    for (auto& [k, state] : im.overlaps)
        if (k.first == id || k.second == id) ended.push_back(k);
    for (const PairKey& k : ended) im.overlaps.erase(k);
    for (const PairKey& k : ended) {
        Impl::ColliderEntry* a = im.entry(k.first);
        Impl::ColliderEntry* b = im.entry(k.second);
        if (!a || !b) continue;
        auto still = [&im, k] { return im.entry(k.first) && im.entry(k.second); };
        Impl::deliver(*a->collider, *b->collider, Event::Exit, still, nullptr, im.sides_entered(k));
    }

    it = im.colliders.find(id);
    if (it == im.colliders.end()) return;
    im.detach(id, it->second);
    im.colliders.erase(it);
    im.collider_ids.erase(&c);
}

void Physics::add_body(Rigidbody& b) {
    Impl& im = *impl_;
    if (auto found = im.body_ids.find(&b); found != im.body_ids.end()) {
        auto it = im.bodies.find(found->second);
        if (it != im.bodies.end() && it->second.alive.lock().get() == &b) return;
        im.sweep();
    }
    std::uint64_t id = im.next_id++;
    Impl::BodyEntry& e = im.bodies[id];
    e.rb = &b;
    e.alive = b.weak_from_this();
    Pose pose = ground_pose(b.object());
    b2BodyDef def;
    def.type = b.isKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.position = pose.p;
    def.angle = pose.angle;
    def.linearVelocity = {b.velocity.x, b.velocity.z};
    def.allowSleep = false;
    e.body = im.world.CreateBody(&def);
    e.written = pose;
    b.body = e.body;
    im.body_ids[&b] = id;
    if (im.owners_in_sync()) {
        std::set<std::uint64_t> under;
        im.colliders_under(b.object(), under);
        im.reattach(under);
    } else {
        im.reattach_all();
    }
    im.apply_mass(e);
}

void Physics::remove_body(Rigidbody& b) {
    Impl& im = *impl_;
    auto found = im.body_ids.find(&b);
    if (found == im.body_ids.end()) return;
    std::uint64_t id = found->second;
    im.body_ids.erase(found);
    auto it = im.bodies.find(id);
    if (it == im.bodies.end()) return;
    b2Body* body = it->second.body;
    b.body = nullptr;
    bool in_sync = im.owners_in_sync();
    std::set<std::uint64_t> carried = std::move(it->second.colliders);
    for (std::uint64_t cid : carried) im.detach(cid, im.colliders.at(cid));
    im.world.DestroyBody(body);
    im.bodies.erase(it);
    // Only the colliders it carried lost their body; the others still sit where they belong.
    if (in_sync)
        im.reattach(carried);
    else
        im.reattach_all();
}

// --- components -----------------------------------------------------------------------------

void Collider::on_enable() { object().runtime().physics().add_collider(*this); }
void Collider::on_disable() { object().runtime().physics().remove_collider(*this); }
void Collider::on_destroy() { object().runtime().physics().remove_collider(*this); }

Rigidbody* Collider::attached_body() const {
    for (const SceneObject* o = &object(); o; o = o->parent())
        for (const auto& c : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->body) return rb;
    return nullptr;
}

bool BoxCollider::contains(Vec3 p) const {
    Placement pl = place(*this);
    b2Vec2 local = b2MulT(b2Rot(pl.angle), ground(p) - pl.center);
    return std::fabs(local.x) <= std::fabs(size.x) * 0.5f * pl.sx &&
           std::fabs(local.y) <= std::fabs(size.z) * 0.5f * pl.sz;
}

bool CircleCollider::contains(Vec3 p) const {
    Placement pl = place(*this);
    float r = std::fabs(radius) * std::max(pl.sx, pl.sz);
    return (ground(p) - pl.center).LengthSquared() <= r * r;
}

void BoxCollider::describe(Schema<BoxCollider>& s) {
    s.field<bool>("isTrigger", &BoxCollider::isTrigger)
        .field<Vec3>("center", &BoxCollider::center)
        .within(kWorldLimit)
        .field("size", &BoxCollider::size)
        .within(kWorldLimit);
}

void CircleCollider::describe(Schema<CircleCollider>& s) {
    s.field<bool>("isTrigger", &CircleCollider::isTrigger)
        .field<Vec3>("center", &CircleCollider::center)
        .within(kWorldLimit)
        .field("radius", &CircleCollider::radius)
        .within(kWorldLimit);
}

void Rigidbody::on_enable() { object().runtime().physics().add_body(*this); }
void Rigidbody::on_disable() { object().runtime().physics().remove_body(*this); }
void Rigidbody::on_destroy() { object().runtime().physics().remove_body(*this); }

void Rigidbody::describe(Schema<Rigidbody>& s) {
    s.field("isKinematic", &Rigidbody::isKinematic)
        .field("mass", &Rigidbody::mass)
        .field("velocity", &Rigidbody::velocity);
}

}  // namespace engine

[[maybe_unused]] static const bool reg_box_collider =
    engine::register_component<engine::BoxCollider>("BoxCollider");
[[maybe_unused]] static const bool reg_circle_collider =
    engine::register_component<engine::CircleCollider>("CircleCollider");
[[maybe_unused]] static const bool reg_rigidbody =
    engine::register_component<engine::Rigidbody>("Rigidbody");
