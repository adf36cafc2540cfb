#include "engine/Physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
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

// The yaw of a rotation in degrees, 0 to 360, as Quat::euler gives it, without the other two.
float yaw_degrees(const Quat& q) {
    float yaw =
        std::atan2(2 * (q.w * q.y + q.x * q.z), 1 - 2 * (q.x * q.x + q.y * q.y)) * (180.0f / kPi);
    return yaw < 0 ? yaw + 360.0f : yaw;
}

Pose ground_pose(const SceneObject& o) {
    Vec3 pos = o.position();
    return {{pos.x, pos.z}, -yaw_degrees(o.rotation()) * kPi / 180};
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
    Vec3 s = o.local_scale();
    Vec3 center = c.center();
    b2Vec2 offset = b2Mul(b2Rot(pose.angle), b2Vec2(center.x * s.x, center.z * s.z));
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
    Vec3 s = own.local_scale();
    Vec3 center = c.center();
    Vec3 q{center.x * s.x, center.y * s.y, center.z * s.z};
    Quat turn;
    for (const SceneObject* o = &own; o != &frame && o->parent(); o = o->parent()) {
        Vec3 ps = o->parent()->local_scale();
        Vec3 lp = o->local_position();
        q = Vec3{lp.x * ps.x, lp.y * ps.y, lp.z * ps.z} + o->local_rotation().rotate(q);
        turn = o->local_rotation() * turn;
    }
    ShapeKey k;
    k.sensor = c.is_trigger();
    k.center = {q.x, q.z};
    if (&own != &frame) k.angle = wrap_angle(-yaw_degrees(turn) * kPi / 180);
    Placement pl{{0, 0}, 0, std::fabs(s.x), std::fabs(s.z)};
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        k.hx = std::max(std::fabs(box->size().x) * 0.5f * pl.sx, kMinExtent);
        k.hy = std::max(std::fabs(box->size().z) * 0.5f * pl.sz, kMinExtent);
        return k;
    }
    if (auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
        k.circle = true;
        k.hx = std::max(std::fabs(circle->radius()) * std::max(pl.sx, pl.sz), kMinExtent);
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

b2Transform transform_of(const Pose& p) { return b2Transform(p.p, b2Rot(p.angle)); }

bool same_transform(const b2Transform& a, const b2Transform& b) {
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

// Asks for memory a loop reads a few rounds later: in a large city entries, pairs and the
// other sides' entries are rarely in cache, and waiting for each in turn is most of the cost.
inline void warm(const void* p) { __builtin_prefetch(p); }

// How far a collider may move before the overlap search looks around it again.
constexpr float kMargin = 0.5f;

b2AABB widened(const b2AABB& box, float by) {
    b2AABB out;
    out.lowerBound = box.lowerBound - b2Vec2(by, by);
    out.upperBound = box.upperBound + b2Vec2(by, by);
    return out;
}

// A box's corners in its body's frame, as Box2D places them.
void corners(const ShapeKey& k, b2Vec2 (&out)[4]) {
    b2Transform local(k.center, b2Rot(k.angle));
    out[0] = b2Mul(local, b2Vec2(-k.hx, -k.hy));
    out[1] = b2Mul(local, b2Vec2(k.hx, -k.hy));
    out[2] = b2Mul(local, b2Vec2(k.hx, k.hy));
    out[3] = b2Mul(local, b2Vec2(-k.hx, k.hy));
}

// The bounds Box2D gives the shape on a body at xf (a polygon's skin included).
b2AABB shape_bounds(const ShapeKey& k, const b2Transform& xf) {
    b2AABB box;
    if (k.circle) {
        b2Vec2 p = b2Mul(xf, k.center);
        box.lowerBound = p - b2Vec2(k.hx, k.hx);
        box.upperBound = p + b2Vec2(k.hx, k.hx);
        return box;
    }
    b2Vec2 c[4];
    corners(k, c);
    b2Vec2 lower = b2Mul(xf, c[0]), upper = lower;
    for (int i = 1; i < 4; ++i) {
        b2Vec2 v = b2Mul(xf, c[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    b2Vec2 skin(b2_polygonRadius, b2_polygonRadius);
    box.lowerBound = lower - skin;
    box.upperBound = upper + skin;
    return box;
}

// Box2D's overlap test counts shapes closer than this, their skins included, as touching.
constexpr float kTouchSlack = 10 * b2_epsilon;

// Whether two shapes overlap as b2TestOverlap decides it: closer than their radii (a
// polygon's skin, a circle's radius) and the slack. A circle against a circle or a box is
// worked out directly; two boxes go through Box2D's distance search.
bool shapes_overlap(const ShapeKey& a, const b2Transform& xa, const ShapeKey& b,
                    const b2Transform& xb) {
    if (a.circle && b.circle) {
        float reach = a.hx + b.hx + kTouchSlack;
        return b2DistanceSquared(b2Mul(xa, a.center), b2Mul(xb, b.center)) < reach * reach;
    }
    if (a.circle || b.circle) {
        const ShapeKey& circle = a.circle ? a : b;
        const ShapeKey& box = a.circle ? b : a;
        const b2Transform& xc = a.circle ? xa : xb;
        const b2Transform& xbox = a.circle ? xb : xa;
        b2Transform frame = b2Mul(xbox, b2Transform(box.center, b2Rot(box.angle)));
        b2Vec2 p = b2MulT(frame, b2Mul(xc, circle.center));
        float dx = std::max(std::fabs(p.x) - box.hx, 0.0f);
        float dy = std::max(std::fabs(p.y) - box.hy, 0.0f);
        float reach = circle.hx + b2_polygonRadius + kTouchSlack;
        return dx * dx + dy * dy < reach * reach;
    }
    b2PolygonShape pa, pb;
    pa.SetAsBox(a.hx, a.hy, a.center, a.angle);
    pb.SetAsBox(b.hx, b.hy, b.center, b.angle);
    return b2TestOverlap(&pa, 0, &pb, 0, xa, xb);
}

// The overlap search's broad phase: square cells of a uniform grid, each listing the
// colliders whose fat boxes reach into it, in an open table of the cells in use. The city's
// colliders are small and evenly spread, so one sits in a cell or a few: a move within its
// margin costs nothing, a move out of it a few cell updates, and a look around reads a few
// cells and the boxes of what they list. A collider reaching over too many cells is kept
// apart and looked at by every search.
class CellGrid {
  public:
    static constexpr int kNull = -1;

    int create(const b2AABB& fat, void* user) {
        int id;
        if (free_ != kNull) {
            id = free_;
            free_ = proxies_[static_cast<std::size_t>(id)].link;
        } else {
            id = static_cast<int>(proxies_.size());
            proxies_.emplace_back();
        }
        Proxy& p = proxy(id);
        p = Proxy{};
        p.fat = fat;
        p.user = user;
        p.live = true;
        enter(id);
        buffer(id, nullptr);
        return id;
    }

    void destroy(int id) {
        leave(id);
        Proxy& p = proxy(id);
        p.live = false;
        p.buffered = false;  // its place in the list of moved ones is passed over
        p.user = nullptr;
        p.link = free_;
        free_ = id;
    }

    void move(int id, const b2AABB& fat) {
        const b2AABB before = proxy(id).fat;
        if (range_of(fat) == range_of(before)) {
            proxy(id).fat = fat;
        } else {
            leave(id);
            proxy(id).fat = fat;
            enter(id);
        }
        buffer(id, &before);
    }

    // Tells found(user_a, user_b) once of every pair whose fat boxes overlap now and did not
    // at the last call (all of a new proxy's): those that went on overlapping were told then.
    template <class F>
    void update_pairs(F&& found) {
        for (std::size_t i = 0; i < moved_.size(); ++i) {
            const Moved& m = moved_[i];
            Proxy& p = proxy(m.id);
            // Made again under the same id since: that entry is the one to go by.
            if (!p.buffered || p.link != static_cast<int>(i)) continue;
            search(m, found);
        }
        for (const Moved& m : moved_) proxy(m.id).buffered = false;
        moved_.clear();
    }

  private:
    static constexpr float kCell = 8.0f;
    // Cells a proxy may cover before it is kept apart (a box of about 64 by 64 m).
    static constexpr std::int64_t kMaxCells = 64;
    static constexpr std::int32_t kFar = 1 << 24;
    static constexpr std::int32_t kEmpty = std::numeric_limits<std::int32_t>::min();
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    struct Range {
        std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool operator==(const Range&) const = default;
        std::int64_t cells() const {
            return (std::int64_t{x1} - x0 + 1) * (std::int64_t{y1} - y0 + 1);
        }
    };
    // The cells it is in follow from its box.
    struct Proxy {
        b2AABB fat;
        void* user = nullptr;
        int link = kNull;  // the next free one once dead; its place in moved_ while buffered
        bool live = false;
        bool apart = false;     // too large for the cells: in the list of those kept apart
        bool buffered = false;  // made or moved since the last search
    };
    struct Moved {
        int id;
        bool fresh;     // made since the last search
        b2AABB before;  // else its box at the last search
    };
    // A cell in use: four of what it lists kept in place, the rest in a chain of chunks.
    struct Slot {
        std::int32_t cx = kEmpty, cy = 0;
        std::uint32_t count = 0;
        std::uint32_t more = kNone;
        std::uint32_t ids[4];
    };
    struct Chunk {
        std::uint32_t ids[7];
        std::uint32_t next = kNone;
    };

    std::vector<Proxy> proxies_;
    int free_ = kNull;
    std::vector<Moved> moved_;
    std::vector<int> apart_;
    std::vector<Slot> slots_ = std::vector<Slot>(256);
    std::size_t used_ = 0;
    std::vector<Chunk> chunks_;
    std::uint32_t free_chunk_ = kNone;

    Proxy& proxy(int id) { return proxies_[static_cast<std::size_t>(id)]; }

    static std::int32_t cell_of(float v) {
        float c = std::floor(v * (1 / kCell));
        if (!(c > -kFar)) c = -kFar;  // far off, or not a number
        if (!(c < kFar)) c = kFar;
        return static_cast<std::int32_t>(c);
    }
    static Range range_of(const b2AABB& box) {
        return {cell_of(box.lowerBound.x), cell_of(box.lowerBound.y), cell_of(box.upperBound.x),
                cell_of(box.upperBound.y)};
    }

    std::size_t home(std::int32_t cx, std::int32_t cy) const {
        std::uint64_t k =
            (std::uint64_t{static_cast<std::uint32_t>(cx)} << 32) | static_cast<std::uint32_t>(cy);
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }

    Slot* find(std::int32_t cx, std::int32_t cy) {
        for (std::size_t i = home(cx, cy);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.cx == kEmpty) return nullptr;
            if (s.cx == cx && s.cy == cy) return &s;
        }
    }

    Slot& find_or_make(std::int32_t cx, std::int32_t cy) {
        if ((used_ + 1) * 10 > slots_.size() * 7) grow();
        for (std::size_t i = home(cx, cy);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.cx == cx && s.cy == cy) return s;
            if (s.cx == kEmpty) {
                s = Slot{};
                s.cx = cx;
                s.cy = cy;
                ++used_;
                return s;
            }
        }
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.cx == kEmpty) continue;
            std::size_t i = home(s.cx, s.cy);
            while (slots_[i].cx != kEmpty) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }

    // An empty cell leaves the table; those after it in its run move up (linear probing).
    void erase(Slot& s) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = static_cast<std::size_t>(&s - slots_.data());
        for (std::size_t i = (hole + 1) & mask; slots_[i].cx != kEmpty; i = (i + 1) & mask) {
            std::size_t want = home(slots_[i].cx, slots_[i].cy);
            // Moves up unless its home lies after the hole, within the run.
            if (((i - want) & mask) >= ((i - hole) & mask)) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole].cx = kEmpty;
        --used_;
    }

    std::uint32_t& at(Slot& s, std::uint32_t i) {
        if (i < 4) return s.ids[i];
        i -= 4;
        std::uint32_t c = s.more;
        for (; i >= 7; i -= 7) c = chunks_[c].next;
        return chunks_[c].ids[i];
    }

    std::uint32_t new_chunk() {
        if (free_chunk_ != kNone) {
            std::uint32_t c = free_chunk_;
            free_chunk_ = chunks_[c].next;
            chunks_[c].next = kNone;
            return c;
        }
        chunks_.emplace_back();
        return static_cast<std::uint32_t>(chunks_.size() - 1);
    }

    void add(Slot& s, std::uint32_t id) {
        if (s.count >= 4 && (s.count - 4) % 7 == 0) {
            std::uint32_t c = new_chunk();
            std::uint32_t* link = &s.more;
            while (*link != kNone) link = &chunks_[*link].next;
            *link = c;
        }
        at(s, s.count++) = id;
    }

    void remove(Slot& s, std::uint32_t id) {
        for (std::uint32_t i = 0; i < s.count; ++i) {
            std::uint32_t& item = at(s, i);
            if (item != id) continue;
            item = at(s, s.count - 1);
            --s.count;
            if (s.count >= 4 && (s.count - 4) % 7 == 0) {
                std::uint32_t* link = &s.more;
                while (chunks_[*link].next != kNone) link = &chunks_[*link].next;
                chunks_[*link].next = free_chunk_;
                free_chunk_ = *link;
                *link = kNone;
            }
            if (s.count == 0) erase(s);
            return;
        }
    }

    void enter(int id) {
        Proxy& p = proxy(id);
        const Range r = range_of(p.fat);
        if (r.cells() > kMaxCells) {
            p.apart = true;
            apart_.push_back(id);
            return;
        }
        for (std::int32_t cy = r.y0; cy <= r.y1; ++cy)
            for (std::int32_t cx = r.x0; cx <= r.x1; ++cx)
                add(find_or_make(cx, cy), static_cast<std::uint32_t>(id));
    }

    void leave(int id) {
        Proxy& p = proxy(id);
        if (p.apart) {
            p.apart = false;
            std::erase(apart_, id);
            return;
        }
        const Range r = range_of(p.fat);
        for (std::int32_t cy = r.y0; cy <= r.y1; ++cy)
            for (std::int32_t cx = r.x0; cx <= r.x1; ++cx)
                if (Slot* s = find(cx, cy)) remove(*s, static_cast<std::uint32_t>(id));
    }

    void buffer(int id, const b2AABB* before) {
        Proxy& p = proxy(id);
        if (p.buffered) return;
        p.buffered = true;
        p.link = static_cast<int>(moved_.size());
        moved_.push_back({id, before == nullptr, before ? *before : b2AABB{}});
    }

    // Both moved: the lower id's search tells the pair.
    bool told_by_other(int self, int other) const {
        return other < self && proxies_[static_cast<std::size_t>(other)].buffered;
    }

    template <class F>
    void search(const Moved& m, F& found) {
        const int id = m.id;
        const Proxy& p = proxy(id);
        auto pair = [&](int other) {
            if (other == id || told_by_other(id, other)) return;
            const Proxy& q = proxy(other);
            // Still overlapping what stood still: told when they began to.
            if (!m.fresh && !q.buffered && b2TestOverlap(m.before, q.fat)) return;
            found(p.user, q.user);
        };
        if (p.apart) {
            for (std::size_t i = 0; i < proxies_.size(); ++i)
                if (proxies_[i].live && !proxies_[i].apart && b2TestOverlap(p.fat, proxies_[i].fat))
                    pair(static_cast<int>(i));
        } else {
            const Range r = range_of(p.fat);
            for (std::int32_t cy = r.y0; cy <= r.y1; ++cy)
                for (std::int32_t cx = r.x0; cx <= r.x1; ++cx) {
                    Slot* s = find(cx, cy);
                    if (!s) continue;
                    for (std::uint32_t i = 0; i < s->count; ++i) {
                        int other = static_cast<int>(at(*s, i));
                        const b2AABB& q = proxy(other).fat;
                        if (!b2TestOverlap(p.fat, q)) continue;
                        // A pair sharing several cells is told in the first of them.
                        if (std::max(r.x0, cell_of(q.lowerBound.x)) != cx ||
                            std::max(r.y0, cell_of(q.lowerBound.y)) != cy)
                            continue;
                        pair(other);
                    }
                }
        }
        for (int other : apart_)
            if (b2TestOverlap(p.fat, proxy(other).fat)) pair(other);
    }
};

}  // namespace

// --- the world ------------------------------------------------------------------------------
//
// A step does work in proportion to what changed. Objects tell when their transform is set
// and colliders and bodies when their fields are; a step takes those lists and works out
// again only what they touch: the poses of the bodies below a moved object, the shapes of its
// colliders, the bodies whose fields changed. Trigger overlaps are found by a broad phase of
// our own (Box2D pairs only bodies of which one is dynamic): each collider sits in it with a
// margin, a collider that moves out of its margin is looked around again, and pairs near
// each other are kept from step to step, their shapes tested again only when one of them
// moved. Pairs that overlap or were told they do are kept in key order for the callbacks,
// which go out to a list of the components with physics hooks that each collider keeps until
// the object tree changes.

// Entries in id order, which is the order of registration (callbacks follow it): ids only
// grow, so a new entry goes at the end. One that goes stays, marked gone, until the sweep of
// the next step frees it. They are made in blocks, so entries registered one after another
// (a scene's objects, as they load) lie one after another in memory, as a step reads them.
template <class E>
struct EntryList {
    std::vector<E*> all;
    bool any_gone = false;

    E& make() {
        E* e;
        if (!spare_.empty()) {
            e = spare_.back();
            spare_.pop_back();
        } else {
            if (used_ == kBlock) {
                blocks_.push_back(std::make_unique<E[]>(kBlock));
                used_ = 0;
            }
            e = &blocks_.back()[used_++];
        }
        all.push_back(e);
        return *e;
    }
    E* find(std::uint64_t id) const {
        auto it = std::lower_bound(all.begin(), all.end(), id,
                                   [](const E* e, std::uint64_t v) { return e->id < v; });
        return it != all.end() && (*it)->id == id && !(*it)->gone ? *it : nullptr;
    }
    void sweep() {
        if (!any_gone) return;
        any_gone = false;
        std::erase_if(all, [this](E* e) {
            if (!e->gone) return false;
            *e = E{};  // lets go of what it holds
            spare_.push_back(e);
            return true;
        });
    }

  private:
    static constexpr std::size_t kBlock = 256;
    std::vector<std::unique_ptr<E[]>> blocks_;
    std::size_t used_ = kBlock;
    std::vector<E*> spare_;
};

struct Physics::Impl : b2ContactListener {
    struct ColliderEntry;
    struct PairRecord {
        PairKey key;
        ColliderEntry* a = nullptr;  // the lower id
        ColliderEntry* b = nullptr;
        // Flags in one byte: a city keeps thousands of pairs.
        bool candidate : 1 = false;  // near each other in the broad phase
        bool eligible : 1 = false;   // may trigger each other at all (pairs_with)
        bool touching : 1 = false;   // the shapes overlapped at the last look
        bool delivered : 1 = false;  // entry told and no exit since
        // Raised by hand rather than found: kept overlapping until a step sees the real
        // overlap (then it is an ordinary pair) or it is raised as ended.
        bool held : 1 = false;
        bool dead : 1 = false;       // one side went; freed at the next step
        bool listed : 1 = false;     // in the list of pairs with callbacks to raise
        bool idling : 1 = false;     // in the list of pairs that may have no reason left to be kept
        bool side_down : 1 = false;  // a side was taken out or destroyed (is no longer alive)
        // The hooks of both sides' handler lists are known (for the object tree as it was
        // when the delivery last began): a side without the hook of an event is passed over
        // without reading it.
        bool hooks_known : 1 = false;
        std::uint8_t hooks_a = 0, hooks_b = 0;
        std::uint32_t looked = 0;  // the step (its low 32 bits) it was last looked at in
    };
    // What carries colliders: a rigid body, or the static body of a scenery object.
    // Laid out so that a body's small fields fill what is left of a carrier's last word.
    struct Carrier {
        b2Body* body = nullptr;  // while Box2D's side of the world is made
        SceneObject* object = nullptr;
        ColliderEntry* first = nullptr;  // its colliders, linked in the order they came
        Pose pose;       // where the body is, or would be if Box2D were kept in step
        b2Transform xf;  // the same as a transform
        // The step (its low 32 bits) it was last listed to be placed again for.
        std::uint32_t reposed = 0;
        bool stale = false;  // Box2D's body has not been moved there yet
        bool is_body = false;
        bool gone = false;

        std::vector<ColliderEntry*> carried() const;
    };
    struct ColliderEntry {
        // What the overlap search reads of a moved collider and of those near it comes first.
        std::uint64_t id = 0;
        // The collider was destroyed (its destructor says so): the entry goes at the next step.
        bool dead = false;
        bool removing = false;
        bool gone = false;
        bool linked = false;  // in its object's list
        int proxy = CellGrid::kNull;
        // What the other side of a callback is told.
        Collider* collider = nullptr;  // not to be read once dead
        SceneObject* object = nullptr;
        ShapeKey key;
        b2Transform xf;  // the carrier's transform when the shape was last placed
        b2AABB fat;      // the bounds with our margin, as the broad phase holds them
        std::vector<PairRecord*> pairs;
        Carrier* carrier = nullptr;
        Impl* impl = nullptr;
        void died() {
            dead = true;
            impl->deaths = true;
            for (PairRecord* r : pairs) r->side_down = true;
        }
        ColliderEntry* next_on_object = nullptr;
        ColliderEntry* next_on_carrier = nullptr;
        b2Fixture* fixture = nullptr;  // while Box2D's side of the world is made
        // Id of the rigid body; 0: the object's static body (its own object's, while carried).
        std::uint64_t owner = 0;
        const SceneObject* frame = nullptr;  // the object the shape is placed relative to
        Vec3 made_scale;                     // the object's scale when the key was made
        // The step (its low 32 bits) it was last listed to be shaped again for, regrouped for.
        std::uint32_t reshaped = 0;
        std::uint32_t regrouped = 0;
        // What a delivery to this side reads, together.
        // Components of the object and of the body's object that have a physics hook.
        std::vector<Component*> handlers;
        std::uint64_t handlers_generation = ~std::uint64_t{0};
        std::uint32_t body_part = 0;  // where the body object's components begin
        int delivering = 0;
        // The hooks any of them has, of the object's part and of the body object's: a side
        // where none has the hook of an event is passed over without reading them.
        std::uint8_t own_hooks = 0, body_hooks = 0;
    };
    struct BodyEntry : Carrier {
        bool dead = false;
        bool linked = false;
        bool asleep = false;  // put to sleep by us
        bool mass_dirty = true;
        bool listed = false;  // in the list of bodies to look at in the next step
        std::uint64_t id = 0;
        Rigidbody* rb = nullptr;  // not to be read once dead
        Impl* impl = nullptr;
        void died() {
            dead = true;
            impl->deaths = true;
        }
        BodyEntry* next_on_object = nullptr;
        b2BodyType type = b2_staticBody;  // as last given to Box2D
        Pose written;                     // what the last step left on the object
        float mass_applied = -1;
        bool stepping = false;  // in the list of bodies looked at every step
    };
    struct StaticEntry : Carrier {
        int users = 0;
    };

    explicit Impl(Runtime& rt) : runtime(rt), world(b2Vec2(0, 0)) {
        world.SetContactListener(this);
    }

    Runtime& runtime;
    b2World world;
    CellGrid overlaps_phase;
    std::uint64_t next_collider_id = 1;
    std::uint64_t next_body_id = 1;
    std::uint64_t steps = 0;
    int dynamic_bodies = 0;   // registered bodies that are dynamic now
    bool box2d_live = false;  // Box2D was kept in step at the last step (a dynamic body)
    // Box2D has bodies and fixtures for what is registered: from the first dynamic body on,
    // or once a caller asked for a handle. Before, the overlap search needs none of it.
    bool box2d_made = false;
    // Ordered by id, which is the order of registration: callbacks follow it.
    EntryList<ColliderEntry> colliders;
    EntryList<BodyEntry> bodies;
    // A registered collider or body was destroyed since the last step.
    bool deaths = false;
    std::unordered_map<const SceneObject*, std::unique_ptr<StaticEntry>> statics;
    std::vector<StaticEntry*> static_list;  // in the order they were made, for repeatable runs
    // Entries that went; freed at the start of the next step, when nothing points at them.
    std::vector<ColliderEntry*> gone_colliders;
    std::vector<BodyEntry*> gone_bodies;
    std::vector<std::unique_ptr<StaticEntry>> gone_statics;

    // What changed since the last step.
    std::vector<SceneObject*> moved_objects;  // emptied slots are null
    std::vector<ColliderEntry*> reshape;      // shapes to make again if they differ
    std::vector<ColliderEntry*> regroup;      // moved to another parent, or below one that was
    std::vector<Carrier*> repose;             // carriers to place again
    std::vector<BodyEntry*> changed_bodies;   // fields, fixtures or type changed
    // Dynamic bodies and kinematic ones with a velocity: Box2D moves them, or they push.
    std::vector<BodyEntry*> stepping_bodies;
    // Kinematic bodies Box2D may have woken (in a contact, or one that ended).
    std::vector<BodyEntry*> woken;

    std::unordered_map<PairKey, PairRecord, PairHash> records;
    // Pairs that overlap or were told so, by key; new ones wait in listed_new until the sweep.
    std::vector<PairRecord*> listed;
    std::vector<PairRecord*> listed_new;
    std::vector<PairRecord*> idle;  // may be neither near nor told: freed at the sweep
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

    // An ending contact wakes both bodies; a kinematic one we keep asleep is put back.
    void EndContact(b2Contact* contact) override {
        note_woken(contact->GetFixtureA()->GetBody());
        note_woken(contact->GetFixtureB()->GetBody());
    }

    void note_woken(b2Body* body) {
        auto* c = reinterpret_cast<Carrier*>(body->GetUserData().pointer);
        if (!c || !c->is_body || c->gone) return;
        auto* b = static_cast<BodyEntry*>(c);
        if (b->type == b2_kinematicBody) woken.push_back(b);
    }

    static bool alive(const ColliderEntry& e) { return !e.gone && !e.dead; }

    ColliderEntry* entry(std::uint64_t id) {
        ColliderEntry* e = colliders.find(id);
        return e && !e->dead ? e : nullptr;
    }

    static ColliderEntry* registered(const Collider& c) {
        return static_cast<ColliderEntry*>(c.physics_entry);
    }
    static BodyEntry* registered(const Rigidbody& b) {
        return static_cast<BodyEntry*>(b.physics_entry);
    }

    // --- what objects and components tell ---------------------------------------------------

    static ColliderEntry* first_collider(const SceneObject& o) {
        return static_cast<ColliderEntry*>(o.physics_links.colliders);
    }
    static BodyEntry* first_body(const SceneObject& o) {
        return static_cast<BodyEntry*>(o.physics_links.body);
    }

    void link(ColliderEntry& e) {
        e.next_on_object = first_collider(*e.object);
        e.object->physics_links.colliders = &e;
        e.linked = true;
    }
    void unlink(ColliderEntry& e) {
        if (!e.linked) return;
        e.linked = false;
        void** at = &e.object->physics_links.colliders;
        while (*at && *at != &e)
            at = reinterpret_cast<void**>(&static_cast<ColliderEntry*>(*at)->next_on_object);
        if (*at) *at = e.next_on_object;
        e.next_on_object = nullptr;
    }
    void link(BodyEntry& b) {
        b.next_on_object = first_body(*b.object);
        b.object->physics_links.body = &b;
        b.linked = true;
    }
    void unlink(BodyEntry& b) {
        if (!b.linked) return;
        b.linked = false;
        void** at = &b.object->physics_links.body;
        while (*at && *at != &b)
            at = reinterpret_cast<void**>(&static_cast<BodyEntry*>(*at)->next_on_object);
        if (*at) *at = b.next_on_object;
        b.next_on_object = nullptr;
    }

    void list_reshape(ColliderEntry& e) {
        const auto stamp = static_cast<std::uint32_t>(steps + 1);
        if (e.reshaped == stamp) return;
        e.reshaped = stamp;
        reshape.push_back(&e);
    }
    void list_regroup(ColliderEntry& e) {
        const auto stamp = static_cast<std::uint32_t>(steps + 1);
        if (e.regrouped == stamp) return;
        e.regrouped = stamp;
        regroup.push_back(&e);
    }
    void list_repose(Carrier& c) {
        const auto stamp = static_cast<std::uint32_t>(steps + 1);
        if (c.reposed == stamp) return;
        c.reposed = stamp;
        repose.push_back(&c);
    }
    void list_changed(BodyEntry& b) {
        if (b.listed) return;
        b.listed = true;
        changed_bodies.push_back(&b);
    }

    // What a moved object moves: the bodies on it and below it, and the colliders there,
    // whose shapes change with the transforms between them and their body.
    void moved_below(SceneObject& o, bool reparented) {
        for (ColliderEntry* e = first_collider(o); e; e = e->next_on_object) {
            if (reparented) list_regroup(*e);
            if (e->frame != e->object || !(e->object->local_scale() == e->made_scale))
                list_reshape(*e);
            if (e->carrier) list_repose(*e->carrier);
        }
        for (BodyEntry* b = first_body(o); b; b = b->next_on_object) list_repose(*b);
        for (const auto& child : o.children()) moved_below(*child, reparented);
    }

    void take_moved_objects() {
        const std::size_t n = moved_objects.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 16 < n && moved_objects[i + 16]) {
                warm(moved_objects[i + 16]);
                warm(&moved_objects[i + 16]->physics_links);
            }
            if (i + 8 < n && moved_objects[i + 8])
                if (const ColliderEntry* ahead = first_collider(*moved_objects[i + 8])) {
                    warm(reinterpret_cast<const char*>(ahead) + 128);
                    warm(reinterpret_cast<const char*>(ahead) + 192);
                }
            if (i + 4 < n && moved_objects[i + 4])
                if (const ColliderEntry* ahead = first_collider(*moved_objects[i + 4]))
                    warm(ahead->carrier);
            SceneObject* o = moved_objects[i];
            if (!o) continue;
            o->physics_links.moved = 0;
            bool reparented = o->physics_links.reparented;
            o->physics_links.reparented = false;
            moved_below(*o, reparented);
        }
        moved_objects.clear();
    }

    // --- the broad phase of the overlap search ----------------------------------------------

    // Where the shape is now, as its carrier places it.
    static b2AABB bounds(ColliderEntry& e) {
        e.xf = e.carrier->xf;
        return shape_bounds(e.key, e.xf);
    }

    // Listed again when moved twice in a step: the look around it is done once all the same.
    void mark_moved(ColliderEntry& e) { moved.push_back(&e); }

    void carrier_moved(Carrier& c) {
        for (ColliderEntry* e = c.first; e; e = e->next_on_carrier) mark_moved(*e);
    }

    void make_idle(PairRecord& r) {
        if (r.idling) return;
        r.idling = true;
        idle.push_back(&r);
    }

    void make_listed(PairRecord& r) {
        if (r.listed) return;
        r.listed = true;
        r.hooks_known = false;
        listed_new.push_back(&r);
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
            r.side_down = !alive(a) || !alive(b);
            a.pairs.push_back(&r);
            b.pairs.push_back(&r);
            make_idle(r);
        }
        return r;
    }

    PairRecord* find_record(std::uint64_t a, std::uint64_t b) {
        auto it = records.find(pair_key(a, b));
        return it == records.end() || it->second.dead ? nullptr : &it->second;
    }

    static bool test(const ColliderEntry& a, const ColliderEntry& b) {
        return shapes_overlap(a.key, a.xf, b.key, b.xf);
    }

    // Whether the shapes overlap now, each sensor testing against the other as the search
    // always has.
    void look(PairRecord& r) {
        r.looked = static_cast<std::uint32_t>(steps);
        ColliderEntry& a = *r.a;
        ColliderEntry& b = *r.b;
        if (!b2TestOverlap(a.fat, b.fat)) {
            r.candidate = false;
            r.touching = false;
            make_idle(r);
            return;
        }
        r.touching = r.eligible && ((a.key.sensor && test(a, b)) || (b.key.sensor && test(b, a)));
        if (r.touching) make_listed(r);
    }

    void update_overlaps() {
        ++steps;
        const std::size_t n = moved.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 16 < n) {
                warm(moved[i + 16]);
                warm(reinterpret_cast<const char*>(moved[i + 16]) + 64);
            }
            if (i + 8 < n) warm(moved[i + 8]->carrier);
            ColliderEntry* e = moved[i];
            if (e->gone || e->proxy == CellGrid::kNull) continue;
            b2AABB box = bounds(*e);
            if (e->fat.Contains(box)) continue;
            e->fat = widened(box, kMargin);
            overlaps_phase.move(e->proxy, e->fat);
        }
        new_candidates.clear();
        overlaps_phase.update_pairs([this](void* a, void* b) { AddPair(a, b); });
        // Pieces of scenery may have been put together or taken apart.
        for (ColliderEntry* e : regroup) {
            if (e->gone) continue;
            for (PairRecord* r : e->pairs) {
                if (r->dead || !r->candidate) continue;
                bool eligible = pairs_with(*r->a, *r->b);
                if (eligible == r->eligible) continue;
                r->eligible = eligible;
                look(*r);
            }
        }
        regroup.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 16 < n) warm(moved[i + 16]);
            if (i + 8 < n) warm(moved[i + 8]->pairs.data());
            if (i + 4 < n)
                for (PairRecord* r : moved[i + 4]->pairs) warm(r);
            if (i + 2 < n)
                for (PairRecord* r : moved[i + 2]->pairs) {
                    warm(r->a);
                    warm(r->b);
                }
            ColliderEntry* e = moved[i];
            if (e->gone) continue;
            for (PairRecord* r : e->pairs)
                if (r->candidate && r->looked != static_cast<std::uint32_t>(steps)) look(*r);
        }
        for (PairRecord* r : new_candidates)
            if (r->candidate && r->looked != static_cast<std::uint32_t>(steps)) look(*r);
        moved.clear();
    }

    // --- bodies and fixtures --------------------------------------------------------------

    Carrier& acquire_static(SceneObject& o) {
        auto& slot = statics[&o];
        if (!slot) {
            slot = std::make_unique<StaticEntry>();
            StaticEntry& s = *slot;
            s.object = &o;
            s.pose = ground_pose(o);
            s.xf = transform_of(s.pose);
            if (box2d_made) make_box2d_body(s);
            static_list.push_back(&s);
        }
        ++slot->users;
        return *slot;
    }

    void release_static(const SceneObject* o) {
        auto it = statics.find(o);
        if (it == statics.end()) return;
        if (--it->second->users > 0) return;
        if (it->second->body) world.DestroyBody(it->second->body);
        it->second->gone = true;
        gone_statics.push_back(std::move(it->second));
        statics.erase(it);
    }

    // Box2D's side of a carrier and of a collider on it, where the carrier is now.
    void make_box2d_body(Carrier& c) {
        b2BodyDef def;
        def.position = c.pose.p;
        def.angle = c.pose.angle;
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
        if (c.is_body) {
            auto& b = static_cast<BodyEntry&>(c);
            def.type = b.type;
            if (!b.dead) def.linearVelocity = {b.rb->velocity().x, b.rb->velocity().z};
            def.allowSleep = false;
        }
        c.body = world.CreateBody(&def);
        c.stale = false;
    }

    void make_fixture(ColliderEntry& e) {
        const ShapeKey& key = e.key;
        b2PolygonShape box;
        b2CircleShape circle;
        b2FixtureDef def;
        if (key.circle) {
            circle.m_p = key.center;
            circle.m_radius = key.hx;
            def.shape = &circle;
        } else {
            box.SetAsBox(key.hx, key.hy, key.center, key.angle);
            def.shape = &box;
        }
        def.isSensor = key.sensor;
        def.density = 1;
        def.userData.pointer = static_cast<std::uintptr_t>(e.id);
        e.fixture = e.carrier->body->CreateFixture(&def);
    }

    // Gives Box2D every registered carrier and shape, once: in registration order, so runs
    // repeat. Bodies then settle again at the next step.
    void make_box2d() {
        if (box2d_made) return;
        box2d_made = true;
        for (StaticEntry* s : static_list)
            if (!s->gone) make_box2d_body(*s);
        for (auto& b : bodies.all)
            if (!b->gone) make_box2d_body(*b);
        for (auto& e : colliders.all)
            if (!e->gone && e->carrier && e->proxy != CellGrid::kNull) make_fixture(*e);
        for (auto& b : bodies.all) {
            if (b->gone || b->dead) continue;
            b->mass_dirty = true;
            b->asleep = false;
            list_changed(*b);
        }
    }

    // The registered rigid body a collider belongs to, 0 for none.
    std::uint64_t owner_of(const Collider& c) const {
        Rigidbody* rb = c.attached_body();
        BodyEntry* b = rb ? registered(*rb) : nullptr;
        return b ? b->id : 0;
    }

    const SceneObject& frame_object(const ColliderEntry& e, std::uint64_t owner) const {
        if (owner) return bodies.find(owner)->rb->object();
        return *e.object;
    }

    void attach(ColliderEntry& e) {
        const Collider& c = *e.collider;
        e.owner = owner_of(c);
        if (e.owner) {
            e.carrier = bodies.find(e.owner);
        } else {
            e.carrier = &acquire_static(*e.object);
        }
        ColliderEntry** tail = &e.carrier->first;
        while (*tail) tail = &(*tail)->next_on_carrier;
        *tail = &e;
        e.next_on_carrier = nullptr;
        e.frame = &frame_object(e, e.owner);
        e.made_scale = e.object->local_scale();
        auto key = shape_key(c, *e.frame);
        if (!key) return;
        e.key = *key;
        if (e.carrier->body) make_fixture(e);
        if (e.owner) {
            BodyEntry& b = *bodies.find(e.owner);
            b.mass_dirty = true;
            b.asleep = false;
            list_changed(b);
        }
        e.fat = widened(bounds(e), kMargin);
        e.proxy = overlaps_phase.create(e.fat, &e);
        mark_moved(e);
    }

    void detach(ColliderEntry& e) {
        if (e.proxy != CellGrid::kNull) overlaps_phase.destroy(e.proxy);
        e.proxy = CellGrid::kNull;
        for (PairRecord* r : e.pairs) {
            r->candidate = false;
            r->touching = false;
            make_idle(*r);
        }
        if (e.fixture) e.carrier->body->DestroyFixture(e.fixture);
        if (e.carrier) {
            ColliderEntry** at = &e.carrier->first;
            while (*at && *at != &e) at = &(*at)->next_on_carrier;
            if (*at) *at = e.next_on_carrier;
            e.next_on_carrier = nullptr;
        }
        if (e.owner) {
            if (BodyEntry* b = bodies.find(e.owner)) {
                b->mass_dirty = true;
                b->asleep = false;
                list_changed(*b);
            }
        } else if (e.carrier) {
            release_static(e.object);
        }
        e.fixture = nullptr;
        e.carrier = nullptr;
        e.owner = 0;
    }

    // Takes the entry out for good: its pairs end without callbacks.
    void drop(ColliderEntry& e) {
        detach(e);
        for (PairRecord* r : e.pairs) {
            r->delivered = false;
            r->held = false;
            r->side_down = true;
        }
        e.gone = true;
        unlink(e);
        if (!e.dead) e.collider->physics_entry = nullptr;
        gone_colliders.push_back(&e);
        colliders.any_gone = true;
    }

    void reattach_one(ColliderEntry& e) {
        if (e.gone || e.dead || e.removing) return;
        if (e.carrier && owner_of(*e.collider) == e.owner) return;
        detach(e);
        attach(e);
    }

    // Puts every collider on the body it now belongs to (after a body went unannounced).
    void reattach_all() {
        std::vector<ColliderEntry*> all;
        for (ColliderEntry* e : colliders.all) all.push_back(e);
        for (ColliderEntry* e : all) reattach_one(*e);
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
        for (ColliderEntry* e = first_collider(root); e; e = e->next_on_object)
            if (!e->gone) out.push_back(e);
        for (const auto& child : root.children()) colliders_under(*child, out);
    }

    void apply_mass(BodyEntry& b) {
        b.mass_dirty = false;
        b.mass_applied = b.rb->mass();
        if (b.type != b2_dynamicBody || !b.body) return;
        float area = 0;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
            b2MassData md;
            f->GetShape()->ComputeMass(&md, 1);
            area += md.mass;
        }
        if (area <= 0) return;
        float density = std::max(b.rb->mass(), kMinMass) / area;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
        b.body->ResetMassData();
    }

    void drop_body(BodyEntry& b) {
        std::vector<ColliderEntry*> carried = b.carried();
        for (ColliderEntry* e : carried) detach(*e);
        if (b.type == b2_dynamicBody) --dynamic_bodies;
        if (b.body) world.DestroyBody(b.body);
        b.gone = true;
        unlink(b);
        if (!b.dead) b.rb->physics_entry = nullptr;
        gone_bodies.push_back(&b);
        bodies.any_gone = true;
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

    static bool unwanted(const PairRecord& r) { return r.dead || (!r.candidate && !r.delivered); }

    // Frees what went since the last look and puts new pairs in order: pairs no longer near
    // each other and not told they overlap go too.
    void sweep_gone() {
        for (ColliderEntry* e : gone_colliders) {
            for (PairRecord* r : e->pairs) {
                if (r->dead) continue;
                r->dead = true;
                make_idle(*r);
                ColliderEntry* other = r->a == e ? r->b : r->a;
                std::erase(other->pairs, r);
            }
        }
        if (!idle.empty()) {
            bool unlist = false;
            for (PairRecord* r : idle) unlist = unlist || (r->listed && unwanted(*r));
            auto drop_unwanted = [](std::vector<PairRecord*>& list) {
                std::erase_if(list, [](PairRecord* r) {
                    if (!unwanted(*r)) return false;
                    r->listed = false;
                    return true;
                });
            };
            if (unlist) {
                drop_unwanted(listed);
                drop_unwanted(listed_new);
            }
            for (PairRecord* r : idle) {
                r->idling = false;
                if (unwanted(*r)) forget(*r);
            }
            idle.clear();
        }
        if (!listed_new.empty()) {
            std::sort(listed_new.begin(), listed_new.end(), by_key);
            auto middle = static_cast<std::ptrdiff_t>(listed.size());
            listed.insert(listed.end(), listed_new.begin(), listed_new.end());
            std::inplace_merge(listed.begin(), listed.begin() + middle, listed.end(), by_key);
            listed_new.clear();
        }
        if (!gone_colliders.empty()) {
            auto gone = [](ColliderEntry* e) { return e->gone; };
            std::erase_if(moved, gone);
            std::erase_if(reshape, gone);
            std::erase_if(regroup, gone);
            gone_colliders.clear();
            colliders.sweep();
        }
        if (!gone_bodies.empty() || !gone_statics.empty()) {
            std::erase_if(repose, [](Carrier* c) { return c->gone; });
            auto gone = [](BodyEntry* b) { return b->gone; };
            std::erase_if(changed_bodies, gone);
            std::erase_if(stepping_bodies, gone);
            std::erase_if(woken, gone);
            gone_bodies.clear();
            bodies.sweep();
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
        std::vector<ColliderEntry*> dead_colliders;
        for (auto& e : colliders.all)
            if (!e->gone && e->dead) dead_colliders.push_back(e);
        for (ColliderEntry* e : dead_colliders) drop(*e);
        std::vector<BodyEntry*> dead_bodies;
        for (auto& b : bodies.all)
            if (!b->gone && b->dead) dead_bodies.push_back(b);
        for (BodyEntry* b : dead_bodies) drop_body(*b);
        if (!dead_bodies.empty()) reattach_all();
    }

    void sync_box2d(Carrier& c) {
        if (!box2d_live) {
            c.stale = true;
            return;
        }
        c.stale = false;
        if (differs(c.pose, body_pose(*c.body))) c.body->SetTransform(c.pose.p, c.pose.angle);
    }

    void set_type(BodyEntry& b, b2BodyType type) {
        dynamic_bodies += (type == b2_dynamicBody) - (b.type == b2_dynamicBody);
        if (b.body) b.body->SetType(type);
        b.type = type;
        b.asleep = false;
        b.mass_dirty = true;
        if (dynamic_bodies > 0) make_box2d();
    }

    static bool keeps_stepping(const BodyEntry& b) {
        if (b.gone) return false;
        if (b.type == b2_dynamicBody) return true;
        Vec3 v = b.rb->velocity();
        return v.x != 0 || v.z != 0;
    }

    // Where the object of a carrier is now; Box2D is told when it has to know.
    void place(Carrier& c) {
        if (c.gone) return;
        Pose now = ground_pose(*c.object);
        if (!c.is_body) {
            if (!differs(now, c.pose)) return;
            c.pose = now;
            c.xf = transform_of(now);
            sync_box2d(c);
            carrier_moved(c);
            return;
        }
        auto& b = static_cast<BodyEntry&>(c);
        if (b.type == b2_kinematicBody) {
            if (differs(now, b.pose)) {
                b.pose = now;
                b.xf = transform_of(now);
                sync_box2d(b);
                carrier_moved(b);
            }
        } else if (differs(now, b.written)) {
            b.body->SetTransform(now.p, now.angle);
        }
        b.written = now;
    }

    // The body's mass, velocity and sleep, as its fields say.
    void settle(BodyEntry& b, bool sleep_kept) {
        if (b.mass_dirty || b.mass_applied != b.rb->mass()) apply_mass(b);
        Vec3 v = b.rb->velocity();
        if (b.type == b2_kinematicBody && v.x == 0 && v.z == 0) {
            // Nothing for Box2D to move; asleep, it still meets dynamic bodies.
            if (!b.asleep || !sleep_kept) {
                if (b.body && b.body->IsAwake()) b.body->SetAwake(false);
                b.asleep = true;
            }
        } else {
            if (b.body) {
                b.body->SetLinearVelocity({v.x, v.z});
                b.body->SetAwake(true);
            }
            b.asleep = false;
        }
    }

    void prepare() {
        if (deaths) sweep_dead();
        take_moved_objects();
        // Indexed: the first dynamic body gives Box2D the world, listing every body.
        for (std::size_t i = 0; i < changed_bodies.size(); ++i) {
            BodyEntry* b = changed_bodies[i];
            if (b->gone) continue;
            b2BodyType type = b->rb->is_kinematic() ? b2_kinematicBody : b2_dynamicBody;
            if (b->type != type) set_type(*b, type);
        }
        bool waking = dynamic_bodies > 0 && !box2d_live;
        box2d_live = dynamic_bodies > 0;

        // Reparenting and fields set by code (size, trigger flag, centre) show up here.
        for (std::size_t i = 0; i < regroup.size(); ++i) reattach_one(*regroup[i]);
        for (std::size_t i = 0; i < reshape.size(); ++i) {
            ColliderEntry& e = *reshape[i];
            if (e.gone || e.dead || e.removing) continue;
            bool rebuild = !e.carrier;
            if (!rebuild) {
                auto key = shape_key(*e.collider, *e.frame);
                rebuild = key && !key->same(e.key);
            }
            if (!rebuild) continue;
            detach(e);
            attach(e);
        }
        reshape.clear();

        // Box2D has to know where everything is only while a dynamic body can meet it.
        if (waking) {
            for (StaticEntry* s : static_list)
                if (!s->gone && s->stale) sync_box2d(*s);
            for (auto& b : bodies.all)
                if (!b->gone && b->stale) sync_box2d(*b);
        }
        for (std::size_t i = 0; i < repose.size(); ++i) {
            if (i + 16 < repose.size()) warm(repose[i + 16]);
            if (i + 8 < repose.size()) {
                warm(repose[i + 8]->object);
                warm(repose[i + 8]->first);
            }
            place(*repose[i]);
        }
        repose.clear();

        // Only Box2D's contacts wake a body we put to sleep (when they end).
        const bool sleep_kept = world.GetContactCount() == 0;
        for (BodyEntry* b : changed_bodies) {
            b->listed = false;
            if (b->gone) continue;
            settle(*b, sleep_kept);
            if (!b->stepping && keeps_stepping(*b)) {
                b->stepping = true;
                stepping_bodies.push_back(b);
            }
        }
        changed_bodies.clear();
        std::erase_if(stepping_bodies, [](BodyEntry* b) {
            b->stepping = keeps_stepping(*b);
            return !b->stepping;
        });
        for (BodyEntry* b : stepping_bodies) settle(*b, sleep_kept);
        for (BodyEntry* b : woken)
            if (!b->gone) settle(*b, sleep_kept);
        woken.clear();
    }

    void write_back(bool stepped) {
        // Without a dynamic body Box2D did not step: nothing moved there.
        if (!stepped) return;
        // Bodies in contacts may have been woken; the next step puts them back to sleep.
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
            note_woken(c->GetFixtureA()->GetBody());
            note_woken(c->GetFixtureB()->GetBody());
        }
        for (BodyEntry* b : woken)
            if (!b->gone && b->body->IsAwake()) b->asleep = false;
        for (BodyEntry* b : stepping_bodies) {
            if (b->gone) continue;
            SceneObject& o = *b->object;
            if (b->type == b2_kinematicBody) {
                // The object leads a kinematic body; its velocity only pushed others.
                if (b->body->IsAwake()) {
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
            b->rb->set_velocity({v.x, b->rb->velocity().y, v.y});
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
        if (a.carrier == b.carrier) return false;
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
    // The object tree's generation the pairs' known hooks hold for.
    std::uint64_t hooks_generation = 0;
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
        // The pairs' known hooks hold until the object tree changes.
        const bool tree_changed = runtime.hierarchy_generation() != hooks_generation;
        hooks_generation = runtime.hierarchy_generation();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (i + 32 < listed.size()) warm(listed[i + 32]);
            PairRecord* r = listed[i];
            if (tree_changed) r->hooks_known = false;
            bool now = r->candidate && r->touching;
            if (r->delivered)
                found.push_back({r, now || r->held ? Event::Stay : Event::Exit, now});
            else if (now)
                found.push_back({r, Event::Enter, now});
            if (now || r->delivered)
                listed[kept++] = r;
            else
                r->listed = false;
        }
        listed.resize(kept);
        for (const PairKey& k : collisions) deliver_collision(k);
        // Each hop of the chain pair -> sides -> handler list -> handler is asked for a few
        // rounds before the next one reads it.
        constexpr std::size_t kPair = 40, kSides = 24, kList = 14, kHandler = 8;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i + kPair < found.size()) warm(found[i + kPair].record);
            if (i + kSides < found.size()) {
                const PairRecord& ahead = *found[i + kSides].record;
                constexpr unsigned stay = ComponentType::kTriggerStay;
                if (found[i + kSides].event != Event::Stay || !ahead.hooks_known) {
                    warm(ahead.a);
                    warm(&ahead.a->handlers);
                    warm(ahead.b);
                    warm(&ahead.b->handlers);
                } else {
                    // Only what a stay reads: the handlers' side and who the other is.
                    auto side = [](const ColliderEntry& self, const ColliderEntry& other) {
                        warm(&self.handlers);
                        warm(&self.body_hooks);
                        warm(&other.collider);
                        warm(&other.object);
                    };
                    if (ahead.hooks_a & stay) side(*ahead.a, *ahead.b);
                    if (ahead.hooks_b & stay) side(*ahead.b, *ahead.a);
                }
            }
            if (i + kList < found.size())
                stay_handlers(found[i + kList],
                              [](const ColliderEntry& e) { warm(e.handlers.data()); });
            if (i + kHandler < found.size())
                stay_handlers(found[i + kHandler], [](const ColliderEntry& e) {
                    if (e.handlers.empty()) return;
                    // Its first 64 bytes, wherever the lines fall: type, object and flags.
                    const char* handler = reinterpret_cast<const char*>(e.handlers.front());
                    warm(handler);
                    warm(handler + 63);
                });
            // Last the objects a stay handler looks at: its own (is it active) and the other.
            if (i + 2 < found.size()) {
                const PairRecord& ahead = *found[i + 2].record;
                stay_handlers(found[i + 2], [&ahead](const ColliderEntry& e) {
                    if (!e.handlers.empty()) warm(&e.handlers.front()->object());
                    warm(&e == ahead.a ? ahead.b->object : ahead.a->object);
                });
            }
            const Found& f = found[i];
            deliver_found(*f.record, f.event, f.overlapping);
        }
        found_spare.swap(found);
        collisions_spare.swap(collisions);
    }

    // The sides a stay is known to go to.
    template <class F>
    static void stay_handlers(const Found& f, F&& fn) {
        const PairRecord& r = *f.record;
        if (f.event != Event::Stay || !r.hooks_known) return;
        if (r.hooks_a & ComponentType::kTriggerStay) fn(*r.a);
        if (r.hooks_b & ComponentType::kTriggerStay) fn(*r.b);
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
        if (r.dead || r.side_down) return;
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
                make_idle(r);
                break;
            case Event::Collision:
                break;
        }
        bool needs_pair = ev == Event::Enter || ev == Event::Stay;
        PairRecord* rp = &r;
        auto still = [rp, needs_pair] {
            if (rp->dead || rp->side_down) return false;
            return !needs_pair || rp->delivered;
        };
        if (ev == Event::Stay) {
            deliver_stay(r, still);
            return;
        }
        if (ev != Event::Enter) {
            deliver_entries(*r.a, *r.b, ev, still);
            return;
        }
        entering.push_back({&r, 0});
        deliver_entries(*r.a, *r.b, ev, still, &entering.back().side);
        entering.pop_back();
    }

    // Stays go out every step for every overlapping pair, mostly to one side only (a zone
    // told of what is in it): once the pair knows its sides' hooks, a side without a stay
    // handler is not read at all.
    template <class Still>
    void deliver_stay(PairRecord& r, const Still& still) {
        constexpr unsigned hook = ComponentType::kTriggerStay;
        auto known = [&] {
            return r.hooks_known && runtime.hierarchy_generation() == hooks_generation;
        };
        if (!known() || (r.hooks_a & hook)) deliver_side(*r.a, *r.b, Event::Stay, still);
        if (!known() || (r.hooks_b & hook)) deliver_side(*r.b, *r.a, Event::Stay, still);
        if (!r.hooks_known) learn_hooks(r);
    }

    // What the sides' handler lists hold, once both are made for the object tree as it is.
    void learn_hooks(PairRecord& r) const {
        const std::uint64_t generation = runtime.hierarchy_generation();
        if (generation != hooks_generation || r.dead || r.side_down) return;
        const ColliderEntry& a = *r.a;
        const ColliderEntry& b = *r.b;
        if (a.handlers_generation != generation || b.handlers_generation != generation) return;
        r.hooks_a = a.own_hooks | a.body_hooks;
        r.hooks_b = b.own_hooks | b.body_hooks;
        r.hooks_known = true;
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
    // Returns where the body object's part begins.
    static std::size_t prepare_handlers(const ColliderEntry& e, std::vector<Component*>& out) {
        out.clear();
        add_handlers(*e.object, out);
        const std::size_t body_part = out.size();
        if (Rigidbody* rb = e.collider->attached_body(); rb && &rb->object() != e.object)
            add_handlers(rb->object(), out);
        return body_part;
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
                body_part = prepare_handlers(self, self.handlers);
                self.handlers_generation = generation;
                self.body_part = static_cast<std::uint32_t>(body_part);
                own_hooks = hooks_of(self.handlers, 0, body_part);
                body_hooks = hooks_of(self.handlers, body_part, self.handlers.size());
                self.own_hooks = static_cast<std::uint8_t>(own_hooks);
                self.body_hooks = static_cast<std::uint8_t>(body_hooks);
            } else {
                body_part = prepare_handlers(self, own);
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

std::vector<Physics::Impl::ColliderEntry*> Physics::Impl::Carrier::carried() const {
    std::vector<ColliderEntry*> out;
    for (ColliderEntry* e = first; e; e = e->next_on_carrier) out.push_back(e);
    return out;
}

Physics::Physics(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {}

Physics::~Physics() {
    for (SceneObject* o : impl_->moved_objects)
        if (o) o->physics_links.moved = 0;
    for (auto& e : impl_->colliders.all) {
        if (e->gone) continue;
        if (e->linked) e->object->physics_links.colliders = nullptr;
        if (e->dead) continue;
        e->collider->physics_entry = nullptr;
    }
    for (auto& b : impl_->bodies.all) {
        if (b->gone) continue;
        if (b->linked) b->object->physics_links.body = nullptr;
        if (b->dead) continue;
        b->rb->physics_entry = nullptr;
    }
}

void Physics::step(float dt) { impl_->step(dt); }

std::optional<RayHit> Physics::raycast_down(Vec3 origin, float max_distance) const {
    std::optional<RayHit> best;
    for (auto& e : impl_->colliders.all) {
        if (e->gone || e->dead || e->removing) continue;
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
            im.make_listed(r);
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
            im.make_idle(*r);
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
    Impl::ColliderEntry& e = im.colliders.make();
    e.id = im.next_collider_id++;
    e.collider = &c;
    e.object = &c.object();
    e.impl = &im;
    c.physics_entry = &e;
    im.link(e);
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
    Impl::BodyEntry& e = im.bodies.make();
    e.id = im.next_body_id++;
    e.rb = &b;
    e.object = &b.object();
    e.impl = &im;
    b.physics_entry = &e;
    Pose pose = ground_pose(b.object());
    e.is_body = true;
    e.type = b.is_kinematic() ? b2_kinematicBody : b2_dynamicBody;
    im.dynamic_bodies += e.type == b2_dynamicBody;
    e.written = pose;
    e.pose = pose;
    e.xf = transform_of(pose);
    if (im.box2d_made)
        im.make_box2d_body(e);
    else if (e.type == b2_dynamicBody)
        im.make_box2d();
    im.link(e);
    im.list_changed(e);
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
    std::vector<Impl::ColliderEntry*> carried = e->carried();
    im.drop_body(*e);
    // Only the colliders it carried lost their body; should the object tree have changed
    // otherwise, the next step puts the others where they belong.
    im.reattach(std::move(carried));
}

void Physics::object_moved(SceneObject& o) {
    impl_->moved_objects.push_back(&o);
    o.physics_links.moved = static_cast<std::uint32_t>(impl_->moved_objects.size());
}

// Whatever is still registered on it can no longer be reached: its entries go at the next
// step without callbacks, as for components destroyed without their disable step.
void Physics::object_gone(SceneObject& o) {
    Impl& im = *impl_;
    SceneObject::PhysicsLinks& l = o.physics_links;
    if (l.moved) im.moved_objects[l.moved - 1] = nullptr;
    l.moved = 0;
    for (Impl::ColliderEntry* e = Impl::first_collider(o); e;) {
        Impl::ColliderEntry* next = e->next_on_object;
        e->linked = false;
        e->next_on_object = nullptr;
        if (!e->dead) {
            e->collider->physics_entry = nullptr;
            e->died();
        }
        e = next;
    }
    for (Impl::BodyEntry* b = Impl::first_body(o); b;) {
        Impl::BodyEntry* next = b->next_on_object;
        b->linked = false;
        b->next_on_object = nullptr;
        if (!b->dead) {
            b->rb->physics_entry = nullptr;
            b->died();
        }
        b = next;
    }
    l.colliders = nullptr;
    l.body = nullptr;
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

void Collider::shape_changed() {
    if (auto* e = static_cast<Physics::Impl::ColliderEntry*>(physics_entry))
        e->impl->list_reshape(*e);
}

void Collider::set_trigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    shape_changed();
}

void Collider::set_center(Vec3 center) {
    if (center == center_) return;
    center_ = center;
    shape_changed();
}

void BoxCollider::set_size(Vec3 size) {
    if (size == size_) return;
    size_ = size;
    shape_changed();
}

void CircleCollider::set_radius(float radius) {
    if (radius == radius_) return;
    radius_ = radius;
    shape_changed();
}

Rigidbody* Collider::attached_body() const {
    for (const SceneObject* o = &object(); o; o = o->parent())
        for (const auto& c : o->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->physics_entry) return rb;
    return nullptr;
}

void* Collider::fixture() const {
    auto* e = static_cast<Physics::Impl::ColliderEntry*>(physics_entry);
    if (!e) return nullptr;
    e->impl->make_box2d();
    return e->fixture;
}

void* Rigidbody::body() const {
    auto* b = static_cast<Physics::Impl::BodyEntry*>(physics_entry);
    if (!b) return nullptr;
    b->impl->make_box2d();
    return b->body;
}

bool BoxCollider::contains(Vec3 p) const {
    Placement pl = place(*this);
    b2Vec2 local = b2MulT(b2Rot(pl.angle), ground(p) - pl.center);
    return std::fabs(local.x) <= std::fabs(size_.x) * 0.5f * pl.sx &&
           std::fabs(local.y) <= std::fabs(size_.z) * 0.5f * pl.sz;
}

bool CircleCollider::contains(Vec3 p) const {
    Placement pl = place(*this);
    float r = std::fabs(radius_) * std::max(pl.sx, pl.sz);
    return (ground(p) - pl.center).LengthSquared() <= r * r;
}

void BoxCollider::describe(Schema<BoxCollider>& s) {
    s.field<bool>("isTrigger", &BoxCollider::isTrigger_)
        .field<Vec3>("center", &BoxCollider::center_)
        .within(kWorldLimit)
        .field("size", &BoxCollider::size_)
        .within(kWorldLimit);
}

void CircleCollider::describe(Schema<CircleCollider>& s) {
    s.field<bool>("isTrigger", &CircleCollider::isTrigger_)
        .field<Vec3>("center", &CircleCollider::center_)
        .within(kWorldLimit)
        .field("radius", &CircleCollider::radius_)
        .within(kWorldLimit);
}

void Rigidbody::on_enable() { object().runtime().physics().add_body(*this); }
void Rigidbody::on_disable() { object().runtime().physics().remove_body(*this); }
void Rigidbody::on_destroy() { object().runtime().physics().remove_body(*this); }

void Rigidbody::changed() {
    if (auto* e = static_cast<Physics::Impl::BodyEntry*>(physics_entry)) e->impl->list_changed(*e);
}

void Rigidbody::set_kinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    changed();
}

void Rigidbody::set_mass(float mass) {
    if (mass == mass_) return;
    mass_ = mass;
    changed();
}

void Rigidbody::set_velocity(Vec3 velocity) {
    if (velocity == velocity_) return;
    velocity_ = velocity;
    changed();
}

void Rigidbody::describe(Schema<Rigidbody>& s) {
    s.field("isKinematic", &Rigidbody::isKinematic_)
        .field("mass", &Rigidbody::mass_)
        .field("velocity", &Rigidbody::velocity_);
}

}  // namespace engine

[[maybe_unused]] static const bool reg_box_collider =
    engine::register_component<engine::BoxCollider>("BoxCollider");
[[maybe_unused]] static const bool reg_circle_collider =
    engine::register_component<engine::CircleCollider>("CircleCollider");
[[maybe_unused]] static const bool reg_rigidbody =
    engine::register_component<engine::Rigidbody>("Rigidbody");
