#include "engine/Physics.hpp"

#include <box2d/b2_broad_phase.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The per-step looks over every collider and body read memory all over the heap; asking for
// it a few entries ahead lets those reads overlap instead of waiting one after the other.
constexpr std::size_t kAhead = 8;
inline void prefetch(const void* p) { __builtin_prefetch(p); }
// The whole of an entry: the flags a look reads first do not sit on its first line.
template <class T>
void prefetch_all(const T* p) {
    const char* bytes = reinterpret_cast<const char*>(p);
    for (std::size_t at = 0; at < sizeof(T); at += 64) prefetch(bytes + at);
}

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

struct PairHash {
    std::size_t operator()(const PairKey& k) const {
        return std::hash<std::uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
};

unsigned hook_of(Event ev) {
    switch (ev) {
        case Event::Enter:
            return ComponentType::kTriggerEnter;
        case Event::Stay:
            return ComponentType::kTriggerStay;
        case Event::Exit:
            return ComponentType::kTriggerExit;
        case Event::Collision:
            return ComponentType::kCollision;
    }
    return 0;
}

// The local transforms of an object and its parents up to `top` (or the root), as last seen.
// Objects are moved by writing their fields, so this is how a step tells what moved: comparing
// a few numbers is far cheaper than working out world poses again.
struct Level {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

// Most chains are one or two objects long (an object and its parent): those are kept in
// place, beside what they belong to, rather than in memory of their own.
template <std::size_t kNear>
class BasicChain {
  public:
    std::size_t size() const { return size_; }
    Level& operator[](std::size_t i) { return i < kNear ? near_[i] : far_[i - kNear]; }
    void push_back(const Level& l) {
        if (size_ < kNear)
            near_[size_] = l;
        else
            far_.push_back(l);
        ++size_;
    }
    void resize(std::size_t n) {
        if (n < size_) {
            far_.resize(n > kNear ? n - kNear : 0);
            size_ = n;
        }
    }

  private:
    [[no_unique_address]] std::array<Level, kNear> near_{};
    std::vector<Level> far_;
    std::size_t size_ = 0;
};
using Chain = BasicChain<2>;
// Kept only for shapes placed on another object than their own, which few are.
using FarChain = BasicChain<0>;

bool same_level(const Level& a, const Level& b) {
    return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

// Takes the chain as it is now; true when it differs from what was kept. With `top_scale_only`
// only the scale of `top` counts, not where it stands.
template <class Kept>
bool refresh_chain(Kept& chain, const SceneObject* o, const SceneObject* top,
                   bool top_scale_only = false) {
    bool changed = false;
    std::size_t i = 0;
    for (; o; o = o->parent(), ++i) {
        Level now{o->local_position, o->local_rotation, o->local_scale};
        if (o == top && top_scale_only) now.position = {}, now.rotation = {};
        if (i == chain.size()) {
            chain.push_back(now);
            changed = true;
        } else if (Level& kept = chain[i]; !same_level(kept, now)) {
            kept = now;
            changed = true;
        }
        if (o == top) {
            ++i;
            break;
        }
    }
    if (i != chain.size()) {
        chain.resize(i);
        changed = true;
    }
    return changed;
}

b2Transform transform_of(const Pose& p) { return b2Transform(p.p, b2Rot(p.angle)); }

bool same_transform(const b2Transform& a, const b2Transform& b) {
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

// How far a collider may move before the overlap search looks around it again.
constexpr float kMargin = 0.5f;

b2AABB widened(const b2AABB& box, float by) {
    b2AABB out;
    out.lowerBound = box.lowerBound - b2Vec2(by, by);
    out.upperBound = box.upperBound + b2Vec2(by, by);
    return out;
}

}  // namespace

// --- the world ------------------------------------------------------------------------------
//
// A step does work in proportion to what moved. Each collider's shape inputs and each body's
// object transforms are kept and compared; only what changed is worked out again. Trigger
// overlaps are found by a broad phase of our own (Box2D pairs only bodies of which one is
// dynamic): each collider sits in it with a margin, a collider that moves out of its margin is
// looked around again, and pairs near each other are kept from step to step, their shapes
// tested again only when one of them moved. Callbacks go out to a list of the components
// with physics hooks that each collider keeps until the object tree changes.

struct Physics::Impl : b2ContactListener {
    struct ColliderEntry;
    struct PairRecord {
        PairKey key;
        ColliderEntry* a = nullptr;  // the lower id
        ColliderEntry* b = nullptr;
        bool candidate = false;  // near each other in the broad phase
        bool eligible = false;   // may trigger each other at all (pairs_with)
        bool touching = false;   // the shapes overlapped at the last look
        bool delivered = false;  // entry told and no exit since
        // Raised by hand rather than found: kept overlapping until a step sees the real
        // overlap (then it is an ordinary pair) or it is raised as ended.
        bool held = false;
        bool dead = false;  // one side went; freed at the next step
        std::uint64_t looked = 0;
    };
    // What carries colliders: a rigid body, or the static body of a scenery object.
    struct Carrier {
        b2Body* body = nullptr;
        Pose pose;           // where the body is, or would be if Box2D were kept in step
        b2Transform xf;      // the same as a transform
        bool stale = false;  // Box2D's body has not been moved there yet
        Chain chain;         // the object's transforms when pose was worked out
        std::vector<ColliderEntry*> colliders;
        bool gone = false;
    };
    struct ColliderEntry {
        std::uint64_t id = 0;
        Collider* collider = nullptr;  // not to be read once dead
        SceneObject* object = nullptr;
        // The collider was destroyed (its destructor says so): the entry goes at the next step.
        bool dead = false;
        Impl* impl = nullptr;
        void died() {
            dead = true;
            impl->deaths = true;
        }
        const BoxCollider* box = nullptr;
        const CircleCollider* circle = nullptr;
        b2Fixture* fixture = nullptr;
        b2Body* body = nullptr;
        Carrier* carrier = nullptr;
        std::uint64_t owner = 0;  // id of the rigid body; 0: the object's static body
        const SceneObject* static_of = nullptr;
        const SceneObject* frame = nullptr;  // the object the shape is placed relative to
        ShapeKey key;
        // The inputs the key was made from.
        bool made_trigger = false;
        Vec3 made_center, made_size;
        Vec3 made_scale;      // the object's scale, when the shape is placed on its own object
        FarChain made_chain;  // the objects up to the frame, when it is placed on another
        bool removing = false;
        bool gone = false;
        int proxy = b2BroadPhase::e_nullProxy;
        b2AABB fat;
        std::uint64_t moved = 0;  // the step it was last listed as moved for
        std::vector<PairRecord*> pairs;
        // Components of the object and of the body's object that have a physics hook.
        std::vector<Component*> handlers;
        std::size_t body_part = 0;  // where the body object's components begin
        // The hooks any of them has, of the object's part and of the body object's: a side
        // where none has the hook of an event is passed over without reading them.
        unsigned own_hooks = 0, body_hooks = 0;
        std::uint64_t handlers_generation = ~std::uint64_t{0};
        int delivering = 0;
    };
    struct BodyEntry : Carrier {
        std::uint64_t id = 0;
        Rigidbody* rb = nullptr;  // not to be read once dead
        SceneObject* object = nullptr;
        bool dead = false;
        Impl* impl = nullptr;
        void died() {
            dead = true;
            impl->deaths = true;
        }
        b2BodyType type = b2_staticBody;  // as last given to Box2D
        b2Vec2 velocity{0, 0};            // as last given to Box2D
        bool asleep = false;              // put to sleep by us
        Pose written;                     // what the last step left on the object
        float mass_applied = -1;
        bool mass_dirty = true;
    };
    struct StaticEntry : Carrier {
        const SceneObject* object = nullptr;
        int users = 0;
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
    std::uint64_t pairs_checked = ~std::uint64_t{0};  // generation pairs_with was last asked at
    b2World world;
    b2BroadPhase overlaps_phase;
    std::uint64_t next_collider_id = 1;
    std::uint64_t next_body_id = 1;
    std::uint64_t steps = 0;
    int dynamic_bodies = 0;
    // Ordered by id, which is the order of registration: callbacks follow it.
    std::map<std::uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::vector<ColliderEntry*> collider_list;  // the same in id order; gone ones until swept
    std::map<std::uint64_t, std::unique_ptr<BodyEntry>> bodies;
    std::vector<BodyEntry*> body_list;
    // A registered collider or body was destroyed since the last step.
    bool deaths = false;
    std::unordered_map<const SceneObject*, std::unique_ptr<StaticEntry>> statics;
    std::vector<StaticEntry*> static_list;  // in the order they were made, for repeatable runs
    // Entries that went; freed at the start of the next step, when nothing points at them.
    std::vector<std::unique_ptr<ColliderEntry>> gone_colliders;
    std::vector<std::unique_ptr<BodyEntry>> gone_bodies;
    std::vector<std::unique_ptr<StaticEntry>> gone_statics;

    std::unordered_map<PairKey, PairRecord, PairHash> records;
    std::vector<PairRecord*> sorted;  // by key
    std::vector<PairRecord*> added;   // not in sorted yet
    std::vector<PairRecord*> new_candidates;
    std::vector<ColliderEntry*> moved;  // colliders to look around at the next step
    std::vector<PairKey> touched;       // solid contacts begun during the current step
    struct Entering {
        PairRecord* record;
        int side = 0;
    };
    std::deque<Entering> entering;  // entries being delivered (callbacks may nest them)

    void BeginContact(b2Contact* contact) override {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        if (a->IsSensor() || b->IsSensor() || !contact->IsTouching()) return;
        touched.push_back(pair_key(a->GetUserData().pointer, b->GetUserData().pointer));
    }

    static bool alive(const ColliderEntry& e) { return !e.gone && !e.dead; }

    ColliderEntry* entry(std::uint64_t id) {
        auto it = colliders.find(id);
        if (it == colliders.end() || it->second->dead) return nullptr;
        return it->second.get();
    }

    static ColliderEntry* registered(const Collider& c) {
        return static_cast<ColliderEntry*>(c.physics_entry);
    }
    static BodyEntry* registered(const Rigidbody& b) {
        return static_cast<BodyEntry*>(b.physics_entry);
    }

    // --- the broad phase of the overlap search ----------------------------------------------

    b2AABB bounds(const ColliderEntry& e) const {
        b2AABB box;
        e.fixture->GetShape()->ComputeAABB(&box, e.carrier->xf, 0);
        return box;
    }

    void mark_moved(ColliderEntry& e) {
        if (e.moved == steps + 1) return;
        e.moved = steps + 1;
        moved.push_back(&e);
    }

    void carrier_moved(Carrier& c) {
        for (ColliderEntry* e : c.colliders) mark_moved(*e);
    }

    // Called back by the broad phase for colliders whose margins newly overlap.
    void AddPair(void* ua, void* ub) {
        auto* a = static_cast<ColliderEntry*>(ua);
        auto* b = static_cast<ColliderEntry*>(ub);
        if (a->gone || b->gone || (!a->key.sensor && !b->key.sensor)) return;
        if (a->id > b->id) std::swap(a, b);
        PairRecord& r = record(*a, *b);
        if (r.candidate) return;
        r.candidate = true;
        r.eligible = pairs_with(*a, *b);
        new_candidates.push_back(&r);
    }

    PairRecord& record(ColliderEntry& a, ColliderEntry& b) {
        PairKey key{a.id, b.id};
        auto [it, made] = records.try_emplace(key);
        PairRecord& r = it->second;
        if (made) {
            r.key = key;
            r.a = &a;
            r.b = &b;
            a.pairs.push_back(&r);
            b.pairs.push_back(&r);
            added.push_back(&r);
        }
        return r;
    }

    PairRecord* find_record(std::uint64_t a, std::uint64_t b) {
        auto it = records.find(pair_key(a, b));
        return it == records.end() || it->second.dead ? nullptr : &it->second;
    }

    static bool test(const ColliderEntry& a, const ColliderEntry& b) {
        return b2TestOverlap(a.fixture->GetShape(), 0, b.fixture->GetShape(), 0, a.carrier->xf,
                             b.carrier->xf);
    }

    // Whether the shapes overlap now, each sensor testing against the other as the search
    // always has.
    void look(PairRecord& r) {
        r.looked = steps;
        ColliderEntry& a = *r.a;
        ColliderEntry& b = *r.b;
        if (!overlaps_phase.TestOverlap(a.proxy, b.proxy)) {
            r.candidate = false;
            r.touching = false;
            return;
        }
        r.touching = r.eligible && ((a.key.sensor && test(a, b)) || (b.key.sensor && test(b, a)));
    }

    void update_overlaps() {
        ++steps;
        for (ColliderEntry* e : moved) {
            if (e->gone || !e->fixture) continue;
            b2AABB box = bounds(*e);
            if (e->fat.Contains(box)) continue;
            e->fat = widened(box, kMargin);
            overlaps_phase.MoveProxy(e->proxy, e->fat, b2Vec2(0, 0));
        }
        new_candidates.clear();
        overlaps_phase.UpdatePairs(this);
        if (pairs_checked != runtime.hierarchy_generation()) {
            // Pieces of scenery may have been put together or taken apart.
            pairs_checked = runtime.hierarchy_generation();
            for (auto& [key, r] : records) {
                if (r.dead || !r.candidate) continue;
                bool eligible = pairs_with(*r.a, *r.b);
                if (eligible == r.eligible) continue;
                r.eligible = eligible;
                look(r);
            }
        }
        for (ColliderEntry* e : moved) {
            if (e->gone) continue;
            for (PairRecord* r : e->pairs)
                if (r->candidate && r->looked != steps) look(*r);
        }
        for (PairRecord* r : new_candidates)
            if (r->candidate && r->looked != steps) look(*r);
        moved.clear();
    }

    // --- bodies and fixtures --------------------------------------------------------------

    Carrier& acquire_static(const SceneObject& o) {
        auto& slot = statics[&o];
        if (!slot) {
            slot = std::make_unique<StaticEntry>();
            StaticEntry& s = *slot;
            s.object = &o;
            s.pose = ground_pose(o);
            s.xf = transform_of(s.pose);
            refresh_chain(s.chain, &o, nullptr);
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = s.pose.p;
            def.angle = s.pose.angle;
            s.body = world.CreateBody(&def);
            static_list.push_back(&s);
        }
        ++slot->users;
        return *slot;
    }

    void release_static(const SceneObject* o) {
        auto it = statics.find(o);
        if (it == statics.end()) return;
        if (--it->second->users > 0) return;
        world.DestroyBody(it->second->body);
        it->second->gone = true;
        gone_statics.push_back(std::move(it->second));
        statics.erase(it);
    }

    // The registered rigid body a collider belongs to, 0 for none.
    std::uint64_t owner_of(const Collider& c) const {
        Rigidbody* rb = c.attached_body();
        BodyEntry* b = rb ? registered(*rb) : nullptr;
        return b ? b->id : 0;
    }

    const SceneObject& frame_object(const ColliderEntry& e, std::uint64_t owner) const {
        if (owner) return bodies.at(owner)->rb->object();
        return *e.object;
    }

    Vec3 shape_size(const ColliderEntry& e) const {
        if (e.box) return e.box->size;
        return {e.circle ? e.circle->radius : 0, 0, 0};
    }

    // Whether the fields and transforms the shape is made from changed since the last look.
    bool shape_inputs_changed(ColliderEntry& e) {
        const Collider& c = *e.collider;
        Vec3 size = shape_size(e);
        bool changed =
            c.isTrigger != e.made_trigger || !(c.center == e.made_center) || !(size == e.made_size);
        e.made_trigger = c.isTrigger;
        e.made_center = c.center;
        e.made_size = size;
        if (e.frame == e.object) {
            Vec3 scale = e.object->local_scale;
            changed = changed || !(scale == e.made_scale);
            e.made_scale = scale;
            return changed;
        }
        return refresh_chain(e.made_chain, e.object, e.frame, true) || changed;
    }

    void attach(ColliderEntry& e) {
        const Collider& c = *e.collider;
        e.owner = owner_of(c);
        if (e.owner) {
            BodyEntry& b = *bodies.at(e.owner);
            e.body = b.body;
            e.carrier = &b;
        } else {
            e.static_of = e.object;
            Carrier& s = acquire_static(*e.object);
            e.body = s.body;
            e.carrier = &s;
        }
        e.carrier->colliders.push_back(&e);
        e.frame = &frame_object(e, e.owner);
        shape_inputs_changed(e);
        auto key = shape_key(c, *e.frame);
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
        def.userData.pointer = static_cast<std::uintptr_t>(e.id);
        e.fixture = e.body->CreateFixture(&def);
        e.collider->fixture = e.fixture;
        if (e.owner) {
            BodyEntry& b = *bodies.at(e.owner);
            b.mass_dirty = true;
            b.asleep = false;
        }
        e.fat = widened(bounds(e), kMargin);
        e.proxy = overlaps_phase.CreateProxy(e.fat, &e);
        mark_moved(e);
    }

    void detach(ColliderEntry& e) {
        if (e.proxy != b2BroadPhase::e_nullProxy) overlaps_phase.DestroyProxy(e.proxy);
        e.proxy = b2BroadPhase::e_nullProxy;
        for (PairRecord* r : e.pairs) {
            r->candidate = false;
            r->touching = false;
        }
        if (e.fixture) e.body->DestroyFixture(e.fixture);
        if (e.carrier) std::erase(e.carrier->colliders, &e);
        if (e.owner) {
            auto it = bodies.find(e.owner);
            if (it != bodies.end()) {
                it->second->mass_dirty = true;
                it->second->asleep = false;
            }
        } else if (e.static_of) {
            release_static(e.static_of);
        }
        if (!e.dead) e.collider->fixture = nullptr;
        e.fixture = nullptr;
        e.body = nullptr;
        e.carrier = nullptr;
        e.owner = 0;
        e.static_of = nullptr;
    }

    // Takes the entry out for good: its pairs end without callbacks.
    void drop(ColliderEntry& e) {
        detach(e);
        for (PairRecord* r : e.pairs) {
            r->delivered = false;
            r->held = false;
        }
        e.gone = true;
        if (!e.dead) e.collider->physics_entry = nullptr;
        auto it = colliders.find(e.id);
        gone_colliders.push_back(std::move(it->second));
        colliders.erase(it);
    }

    bool owners_in_sync() const { return owners_synced == runtime.hierarchy_generation(); }

    void reattach_one(ColliderEntry& e) {
        if (e.gone || e.dead || e.removing) return;
        if (e.body && owner_of(*e.collider) == e.owner) return;
        detach(e);
        attach(e);
    }

    // Puts every collider on the body it now belongs to (after a body came or went).
    void reattach_all() {
        for (ColliderEntry* e : std::vector(collider_list)) reattach_one(*e);
        owners_synced = runtime.hierarchy_generation();
    }

    // As reattach_all, for the given colliders only (in id order, as reattach_all goes).
    void reattach(std::vector<ColliderEntry*> list) {
        std::sort(list.begin(), list.end(),
                  [](const ColliderEntry* a, const ColliderEntry* b) { return a->id < b->id; });
        for (ColliderEntry* e : list) reattach_one(*e);
    }

    // The registered colliders on `root` and below: the only ones a body added to `root` can
    // take over.
    void colliders_under(const SceneObject& root, std::vector<ColliderEntry*>& out) const {
        for (const auto& comp : root.components()) {
            auto* c = dynamic_cast<const Collider*>(comp.get());
            if (!c) continue;
            if (ColliderEntry* e = registered(*c); e && !e->gone) out.push_back(e);
        }
        for (const auto& child : root.children()) colliders_under(*child, out);
    }

    void apply_mass(BodyEntry& b) {
        b.mass_dirty = false;
        b.mass_applied = b.rb->mass;
        if (b.type != b2_dynamicBody) return;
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

    void drop_body(BodyEntry& b) {
        std::vector<ColliderEntry*> carried = b.colliders;
        for (ColliderEntry* e : carried) detach(*e);
        world.DestroyBody(b.body);
        b.gone = true;
        if (!b.dead) {
            b.rb->physics_entry = nullptr;
            b.rb->body = nullptr;
        }
        auto it = bodies.find(b.id);
        gone_bodies.push_back(std::move(it->second));
        bodies.erase(it);
    }

    // --- stepping -------------------------------------------------------------------------

    void forget(PairRecord& r) {
        if (!r.dead) {
            std::erase(r.a->pairs, &r);
            std::erase(r.b->pairs, &r);
        }
        records.erase(r.key);
    }

    static bool by_key(const PairRecord* x, const PairRecord* y) { return x->key < y->key; }

    // Frees what went since the last look and puts new pairs in order: pairs no longer near
    // each other and not overlapping go too.
    void sweep_gone() {
        for (auto& e : gone_colliders) {
            for (PairRecord* r : e->pairs) {
                if (r->dead) continue;
                r->dead = true;
                ColliderEntry* other = r->a == e.get() ? r->b : r->a;
                std::erase(other->pairs, r);
            }
        }
        auto keep = [this](PairRecord* r) {
            if (!r->dead && (r->candidate || r->delivered)) return true;
            forget(*r);
            return false;
        };
        std::size_t kept = 0;
        for (PairRecord* r : sorted)
            if (keep(r)) sorted[kept++] = r;
        sorted.resize(kept);
        if (!added.empty()) {
            std::size_t fresh = 0;
            for (PairRecord* r : added)
                if (keep(r)) added[fresh++] = r;
            added.resize(fresh);
            std::sort(added.begin(), added.end(), by_key);
            auto middle = static_cast<std::ptrdiff_t>(sorted.size());
            sorted.insert(sorted.end(), added.begin(), added.end());
            std::inplace_merge(sorted.begin(), sorted.begin() + middle, sorted.end(), by_key);
            added.clear();
        }
        if (!gone_colliders.empty()) {
            std::erase_if(moved, [](ColliderEntry* e) { return e->gone; });
            std::erase_if(collider_list, [](ColliderEntry* e) { return e->gone; });
            gone_colliders.clear();
        }
        if (!gone_bodies.empty()) {
            std::erase_if(body_list, [](BodyEntry* b) { return b->gone; });
            gone_bodies.clear();
        }
        if (!gone_statics.empty()) {
            std::erase_if(static_list, [](StaticEntry* s) { return s->gone; });
            gone_statics.clear();
        }
    }

    // Components that went away without unregistering leave entries behind; they are
    // dropped without callbacks, since there is nobody left to tell.
    void sweep_dead() {
        deaths = false;
        for (ColliderEntry* e : std::vector(collider_list))
            if (!e->gone && e->dead) drop(*e);
        bool lost_body = false;
        for (BodyEntry* b : std::vector(body_list)) {
            if (b->gone || !b->dead) continue;
            drop_body(*b);
            lost_body = true;
        }
        if (lost_body) reattach_all();
    }

    void sync_box2d(Carrier& c) {
        if (dynamic_bodies == 0) {
            c.stale = true;
            return;
        }
        c.stale = false;
        if (differs(c.pose, body_pose(*c.body))) c.body->SetTransform(c.pose.p, c.pose.angle);
    }

    void set_type(BodyEntry& b, b2BodyType type) {
        b.body->SetType(type);
        b.type = type;
        b.asleep = false;
        b.mass_dirty = true;
    }

    // Asks for what the body looks read of the body kept kAhead places further on.
    void prefetch_body(std::size_t i) const {
        if (i + 2 * kAhead < body_list.size()) prefetch_all(body_list[i + 2 * kAhead]);
        if (i + kAhead >= body_list.size()) return;
        const BodyEntry* b = body_list[i + kAhead];
        if (b->gone || b->dead) return;
        prefetch(&b->rb->velocity);
        prefetch(&b->object->local_position);
    }

    void prepare() {
        if (deaths) sweep_dead();
        int dynamic = 0;
        for (std::size_t i = 0; i < body_list.size(); ++i) {
            prefetch_body(i);
            BodyEntry* b = body_list[i];
            if (b->gone) continue;
            b2BodyType type = b->rb->isKinematic ? b2_kinematicBody : b2_dynamicBody;
            if (b->type != type) set_type(*b, type);
            dynamic += type == b2_dynamicBody;
        }
        bool waking = dynamic > 0 && dynamic_bodies == 0;
        dynamic_bodies = dynamic;

        // Fields set by code (size, trigger flag, centre) and reparenting show up here.
        bool owners_known = owners_in_sync();
        for (std::size_t i = 0; i < collider_list.size(); ++i) {
            if (i + 2 * kAhead < collider_list.size()) prefetch_all(collider_list[i + 2 * kAhead]);
            if (i + kAhead < collider_list.size()) {
                const ColliderEntry* f = collider_list[i + kAhead];
                if (!f->gone && !f->dead) {
                    prefetch(&f->collider->center);
                    if (f->box) prefetch(&f->box->size);
                    prefetch(&f->object->local_scale);
                }
            }
            ColliderEntry* e = collider_list[i];
            if (e->gone) continue;
            std::uint64_t owner = owners_known ? e->owner : owner_of(*e->collider);
            bool rebuild = owner != e->owner || !e->body;
            if (!rebuild && shape_inputs_changed(*e)) {
                auto key = shape_key(*e->collider, frame_object(*e, owner));
                rebuild = key && !key->same(e->key);
            }
            if (!rebuild) continue;
            detach(*e);
            attach(*e);
        }
        owners_synced = runtime.hierarchy_generation();

        // Box2D has to know where everything is only while a dynamic body can meet it.
        if (waking) {
            for (StaticEntry* s : static_list)
                if (!s->gone && s->stale) sync_box2d(*s);
            for (BodyEntry* b : body_list)
                if (!b->gone && b->stale) sync_box2d(*b);
        }
        for (std::size_t i = 0; i < static_list.size(); ++i) {
            if (i + 2 * kAhead < static_list.size()) prefetch_all(static_list[i + 2 * kAhead]);
            if (i + kAhead < static_list.size() && !static_list[i + kAhead]->gone)
                prefetch(&static_list[i + kAhead]->object->local_position);
            StaticEntry* s = static_list[i];
            if (s->gone || !refresh_chain(s->chain, s->object, nullptr)) continue;
            Pose now = ground_pose(*s->object);
            if (!differs(now, s->pose)) continue;
            s->pose = now;
            s->xf = transform_of(now);
            sync_box2d(*s);
            carrier_moved(*s);
        }
        // Only Box2D's contacts wake a body we put to sleep (when they end).
        const bool sleep_kept = world.GetContactCount() == 0;
        for (std::size_t i = 0; i < body_list.size(); ++i) {
            prefetch_body(i);
            BodyEntry* b = body_list[i];
            if (b->gone) continue;
            if (b->mass_dirty || b->mass_applied != b->rb->mass) apply_mass(*b);
            SceneObject& o = *b->object;
            bool kinematic = b->type == b2_kinematicBody;
            Pose now = refresh_chain(b->chain, &o, nullptr) ? ground_pose(o) : b->written;
            if (kinematic) {
                if (differs(now, b->pose)) {
                    b->pose = now;
                    b->xf = transform_of(now);
                    sync_box2d(*b);
                    carrier_moved(*b);
                }
            } else if (differs(now, b->written)) {
                b->body->SetTransform(now.p, now.angle);
            }
            Vec3 v = b->rb->velocity;
            if (kinematic && v.x == 0 && v.z == 0) {
                // Nothing for Box2D to move; asleep, it still meets dynamic bodies.
                if (!b->asleep || !sleep_kept) {
                    if (b->body->IsAwake()) b->body->SetAwake(false);
                    b->asleep = true;
                }
            } else {
                b->body->SetLinearVelocity({v.x, v.z});
                b->body->SetAwake(true);
                b->asleep = false;
            }
            b->written = now;
        }
    }

    void write_back(bool stepped) {
        // Without a dynamic body Box2D did not step: nothing moved there.
        if (!stepped) return;
        for (BodyEntry* b : body_list) {
            if (b->gone) continue;
            SceneObject& o = *b->object;
            if (b->type == b2_kinematicBody) {
                // The object leads a kinematic body; its velocity only pushed others.
                if (stepped && b->body->IsAwake()) {
                    b->asleep = false;
                    if (differs(body_pose(*b->body), b->written))
                        b->body->SetTransform(b->written.p, b->written.angle);
                }
                continue;
            }
            Pose now = body_pose(*b->body);
            if (now.p.x != b->written.p.x || now.p.y != b->written.p.y) {
                Vec3 pos = o.position();
                o.set_position({now.p.x, pos.y, now.p.y});
            }
            float turn = wrap_angle(now.angle - b->written.angle);
            if (std::fabs(turn) > kPoseEpsilon)
                o.set_rotation(Quat::from_euler({0, -turn * 180 / kPi, 0}) * o.rotation());
            b2Vec2 v = b->body->GetLinearVelocity();
            b->rb->velocity = {v.x, b->rb->velocity.y, v.y};
            b->written = ground_pose(o);
            b->pose = now;
            b2Transform xf = b->body->GetTransform();
            if (!same_transform(xf, b->xf)) {
                b->xf = xf;
                carrier_moved(*b);
            }
        }
    }

    bool pairs_with(const ColliderEntry& a, const ColliderEntry& b) const {
        if (a.body == b.body) return false;
        // Body-less colliders of one object tree are one piece of scenery.
        if (!a.owner && !b.owner) {
            if (is_ancestor_or_self(a.object, b.object) || is_ancestor_or_self(b.object, a.object))
                return false;
        }
        return true;
    }

    struct Found {
        PairRecord* record;
        Event event;
        bool overlapping;
    };
    std::vector<Found> found_spare;  // kept from step to step for its memory
    std::vector<PairKey> collisions_spare;

    void step(float dt) {
        sweep_gone();
        prepare();
        touched.clear();
        bool stepped = dynamic_bodies > 0;
        if (stepped) world.Step(dt, 8, 3);
        write_back(stepped);
        update_overlaps();
        sweep_gone();

        std::vector<Found> found;
        found.swap(found_spare);
        found.clear();
        std::vector<PairKey> collisions;
        collisions.swap(collisions_spare);
        collisions.clear();
        collisions.swap(touched);
        std::sort(collisions.begin(), collisions.end());
        collisions.erase(std::unique(collisions.begin(), collisions.end()), collisions.end());
        for (PairRecord* r : sorted) {
            bool now = r->candidate && r->touching;
            if (r->delivered)
                found.push_back({r, now || r->held ? Event::Stay : Event::Exit, now});
            else if (now)
                found.push_back({r, Event::Enter, now});
        }
        for (const PairKey& k : collisions) deliver_collision(k);
        for (const Found& f : found) deliver_found(*f.record, f.event, f.overlapping);
        found_spare.swap(found);
        collisions_spare.swap(collisions);
    }

    void deliver_collision(const PairKey& k) {
        ColliderEntry* a = entry(k.first);
        ColliderEntry* b = entry(k.second);
        if (!a || !b) return;
        auto still = [a, b] { return alive(*a) && alive(*b); };
        deliver_entries(*a, *b, Event::Collision, still);
    }

    // The pair's state changes as each event goes out, so a collider that vanishes during a
    // callback gets its exit from remove_collider exactly once and nothing after it.
    void deliver_found(PairRecord& r, Event ev, bool overlapping) {
        if (r.dead || !alive(*r.a) || !alive(*r.b)) return;
        switch (ev) {
            case Event::Enter:
                r.delivered = true;
                r.held = false;
                break;
            case Event::Stay:
                if (!r.delivered) return;
                if (overlapping) r.held = false;
                break;
            case Event::Exit:
                if (!r.delivered) return;
                r.delivered = false;
                r.held = false;
                break;
            case Event::Collision:
                break;
        }
        bool needs_pair = ev == Event::Enter || ev == Event::Stay;
        PairRecord* rp = &r;
        auto still = [rp, needs_pair] {
            if (rp->dead || !alive(*rp->a) || !alive(*rp->b)) return false;
            return !needs_pair || rp->delivered;
        };
        if (ev != Event::Enter) {
            deliver_entries(*r.a, *r.b, ev, still);
            return;
        }
        entering.push_back({&r, 0});
        deliver_entries(*r.a, *r.b, ev, still, &entering.back().side);
        entering.pop_back();
    }

    // An entry cut short by a removal ends only for the sides it already reached.
    int sides_entered(const PairRecord* r) const {
        for (const auto& e : entering)
            if (e.record == r) return e.side;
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

    static void add_handlers(const SceneObject& o, std::vector<Component*>& out) {
        for (const auto& c : o.components())
            if (c->type().physics_hooks) out.push_back(c.get());
    }

    // The collider's object and, as for a compound body, the object of the rigid body it
    // belongs to: their components with a physics hook, in that order.
    static void prepare_handlers(const ColliderEntry& e, std::vector<Component*>& out,
                                 std::size_t& body_part) {
        out.clear();
        add_handlers(*e.object, out);
        body_part = out.size();
        if (Rigidbody* rb = e.collider->attached_body(); rb && &rb->object() != e.object)
            add_handlers(rb->object(), out);
    }

    static unsigned hooks_of(const std::vector<Component*>& list, std::size_t from,
                             std::size_t to) {
        unsigned hooks = 0;
        for (std::size_t i = from; i < to; ++i) hooks |= list[i]->type().physics_hooks;
        return hooks;
    }

    template <class Still>
    static void call_all(const std::vector<Component*>& list, std::size_t from, std::size_t to,
                         Event ev, const Contact& contact, const Still& still) {
        const unsigned hook = hook_of(ev);
        for (std::size_t i = from; i < to; ++i) {
            if (!still()) return;
            Component* c = list[i];
            if ((c->type().physics_hooks & hook) && c->is_active_and_enabled())
                call(*c, ev, contact);
        }
    }

    // One side. The list is made again when the object tree changed; a callback may add
    // components, so the body's object is gone over as it is then, and a list in use is never
    // changed under it.
    template <class Still>
    void deliver_side(ColliderEntry& self, ColliderEntry& other, Event ev, const Still& still) {
        if (!still()) return;
        const std::uint64_t generation = runtime.hierarchy_generation();
        std::vector<Component*> own;
        std::size_t body_part = self.body_part;
        const std::vector<Component*>* list = &self.handlers;
        unsigned own_hooks = self.own_hooks, body_hooks = self.body_hooks;
        if (self.handlers_generation != generation) {
            if (self.delivering == 0) {
                prepare_handlers(self, self.handlers, self.body_part);
                self.handlers_generation = generation;
                body_part = self.body_part;
                self.own_hooks = own_hooks = hooks_of(self.handlers, 0, body_part);
                self.body_hooks = body_hooks =
                    hooks_of(self.handlers, body_part, self.handlers.size());
            } else {
                prepare_handlers(self, own, body_part);
                list = &own;
                own_hooks = hooks_of(own, 0, body_part);
                body_hooks = hooks_of(own, body_part, own.size());
            }
        }
        const unsigned hook = hook_of(ev);
        if (!(own_hooks & hook) && !(body_hooks & hook) && list == &self.handlers) return;
        Contact contact{other.collider, other.object};
        ++self.delivering;
        if (own_hooks & hook) call_all(*list, 0, body_part, ev, contact, still);
        if (runtime.hierarchy_generation() == generation) {
            if (body_hooks & hook) call_all(*list, body_part, list->size(), ev, contact, still);
        } else if (still()) {
            std::vector<Component*> rest;
            if (Rigidbody* rb = self.collider->attached_body(); rb && &rb->object() != self.object)
                add_handlers(rb->object(), rest);
            call_all(rest, 0, rest.size(), ev, contact, still);
        }
        --self.delivering;
    }

    // Side a first, then side b; `progress` tells which side is being told (1, 2), and
    // `sides` limits the delivery to the first ones.
    template <class Still>
    void deliver_entries(ColliderEntry& a, ColliderEntry& b, Event ev, const Still& still,
                         int* progress = nullptr, int sides = 2) {
        if (progress) *progress = 1;
        if (sides >= 1) deliver_side(a, b, ev, still);
        if (progress) *progress = 2;
        if (sides >= 2) deliver_side(b, a, ev, still);
    }

    // Callbacks raised by hand go to whatever the colliders are on now, registered or not.
    template <class Still>
    static void deliver_raised_side(Collider& self, Collider& other, Event ev, const Still& still) {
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

    template <class Still>
    static void deliver_raised(Collider& a, Collider& b, Event ev, const Still& still) {
        // Keeps both colliders in memory for the whole delivery, whatever the callbacks do.
        auto hold_a = a.weak_from_this().lock();
        auto hold_b = b.weak_from_this().lock();
        deliver_raised_side(a, b, ev, still);
        deliver_raised_side(b, a, ev, still);
    }
};

Physics::Physics(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {}

Physics::~Physics() {
    for (auto& [id, e] : impl_->colliders) {
        if (e->dead) continue;
        e->collider->fixture = nullptr;
        e->collider->physics_entry = nullptr;
    }
    for (auto& [id, b] : impl_->bodies) {
        if (b->dead) continue;
        b->rb->body = nullptr;
        b->rb->physics_entry = nullptr;
    }
}

void Physics::step(float dt) { impl_->step(dt); }

std::optional<RayHit> Physics::raycast_down(Vec3 origin, float max_distance) const {
    std::optional<RayHit> best;
    for (auto& [id, e] : impl_->colliders) {
        if (e->dead || e->removing) continue;
        Collider& c = *e->collider;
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
    Impl& im = *impl_;
    Impl::ColliderEntry* ea = im.registered(a);
    Impl::ColliderEntry* eb = im.registered(b);
    if (ea && eb && ea != eb && !ea->gone && !eb->gone) {
        Impl::PairRecord& r = ea->id < eb->id ? im.record(*ea, *eb) : im.record(*eb, *ea);
        if (!r.delivered) {
            r.delivered = true;
            r.held = true;
        }
    }
    Impl::deliver_raised(a, b, Event::Enter, [] { return true; });
}

void Physics::raise_trigger_stay(Collider& a, Collider& b) {
    Impl::deliver_raised(a, b, Event::Stay, [] { return true; });
}

void Physics::raise_trigger_exit(Collider& a, Collider& b) {
    Impl& im = *impl_;
    Impl::ColliderEntry* ea = im.registered(a);
    Impl::ColliderEntry* eb = im.registered(b);
    if (ea && eb) {
        if (Impl::PairRecord* r = im.find_record(ea->id, eb->id)) {
            r->delivered = false;
            r->held = false;
        }
    }
    Impl::deliver_raised(a, b, Event::Exit, [] { return true; });
}

void Physics::raise_collision(Collider& a, Collider& b) {
    Impl::deliver_raised(a, b, Event::Collision, [] { return true; });
}

void Physics::add_collider(Collider& c) {
    Impl& im = *impl_;
    if (im.registered(c)) return;
    auto owned = std::make_unique<Impl::ColliderEntry>();
    Impl::ColliderEntry& e = *owned;
    e.id = im.next_collider_id++;
    e.collider = &c;
    e.object = &c.object();
    e.impl = &im;
    c.physics_entry = &e;
    e.box = dynamic_cast<const BoxCollider*>(&c);
    e.circle = dynamic_cast<const CircleCollider*>(&c);
    im.colliders.emplace(e.id, std::move(owned));
    im.collider_list.push_back(&e);
    im.attach(e);
}

void Physics::remove_collider(Collider& c) {
    Impl& im = *impl_;
    Impl::ColliderEntry* e = im.registered(c);
    if (!e || e->removing || e->gone) return;
    e->removing = true;

    // Exits go out while the collider is still in place, in registration order.
    std::vector<Impl::PairRecord*> ended;
    for (Impl::PairRecord* r : e->pairs)
        if (r->delivered && !r->dead) ended.push_back(r);
    std::sort(ended.begin(), ended.end(), Impl::by_key);
    for (Impl::PairRecord* r : ended) {
        r->delivered = false;
        r->held = false;
    }
    for (Impl::PairRecord* r : ended) {
        if (!Impl::alive(*r->a) || !Impl::alive(*r->b)) continue;
        auto still = [r] { return Impl::alive(*r->a) && Impl::alive(*r->b); };
        im.deliver_entries(*r->a, *r->b, Event::Exit, still, nullptr, im.sides_entered(r));
    }
    if (e->gone) return;
    im.drop(*e);
}

void Physics::add_body(Rigidbody& b) {
    Impl& im = *impl_;
    if (im.registered(b)) return;
    auto owned = std::make_unique<Impl::BodyEntry>();
    Impl::BodyEntry& e = *owned;
    e.id = im.next_body_id++;
    e.rb = &b;
    e.object = &b.object();
    e.impl = &im;
    b.physics_entry = &e;
    Pose pose = ground_pose(b.object());
    b2BodyDef def;
    def.type = b.isKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.position = pose.p;
    def.angle = pose.angle;
    def.linearVelocity = {b.velocity.x, b.velocity.z};
    def.allowSleep = false;
    e.type = def.type;
    e.body = im.world.CreateBody(&def);
    e.written = pose;
    e.pose = pose;
    e.xf = transform_of(pose);
    refresh_chain(e.chain, &b.object(), nullptr);
    b.body = e.body;
    im.bodies.emplace(e.id, std::move(owned));
    im.body_list.push_back(&e);
    // Only the colliders on its object and below can move onto it. Should the object tree
    // have changed otherwise, the next step puts the others where they belong.
    std::vector<Impl::ColliderEntry*> under;
    im.colliders_under(b.object(), under);
    im.reattach(std::move(under));
    im.apply_mass(e);
}

void Physics::remove_body(Rigidbody& b) {
    Impl& im = *impl_;
    Impl::BodyEntry* e = im.registered(b);
    if (!e) return;
    std::vector<Impl::ColliderEntry*> carried = e->colliders;
    im.drop_body(*e);
    // Only the colliders it carried lost their body; should the object tree have changed
    // otherwise, the next step puts the others where they belong.
    im.reattach(std::move(carried));
}

// --- components -----------------------------------------------------------------------------

// A component destroyed while registered (without its disable or destroy steps) leaves its
// entry to be dropped at the next step.
Collider::~Collider() {
    if (auto* e = static_cast<Physics::Impl::ColliderEntry*>(physics_entry)) e->died();
}

Rigidbody::~Rigidbody() {
    if (auto* e = static_cast<Physics::Impl::BodyEntry*>(physics_entry)) e->died();
}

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
