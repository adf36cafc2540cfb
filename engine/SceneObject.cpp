/*
 * Keeps a tree of scene objects consistent while they are moved, switched on and off, reparented
 * and given components. Local transforms are stored and world ones are worked out through the
 * parents, with changes reported to physics by way of moved(). An object is active in the
 * hierarchy only if it and its ancestors are active; that result is stored and refreshed down the
 * subtree before component hooks run. Hooks may change the tree during a walk, so the walks hold a
 * reference to the object, go through copied lists and test the state again as they proceed.
 */
#include "engine/SceneObject.hpp"

#include <algorithm>

#include "engine/Component.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"

namespace engine {

// Keeps pointers to the runtime and its clock, and the destructor uses the runtime again, so the
// runtime must outlive the object.
SceneObject::SceneObject(Runtime& runtime, std::string n)
    : runtime_(&runtime), time_(&runtime.time()), name(std::move(n)) {}

SceneObject::~SceneObject() {
    if (tag_) runtime_->unindex_tag(*this);
    const PhysicsLinks& l = physics_links;
    // Physics is told only when one of these links shows that it has dealings with this object.
    if (l.moved || l.colliders || l.body) runtime_->physics().object_gone(*this);
}

const std::string& SceneObject::tag() const { return runtime_->tags_[tag_].name; }

void SceneObject::set_tag(std::string_view tag) {
    std::uint32_t id = runtime_->tag_id(tag);
    if (id == tag_) return;
    // The order matters: both calls receive only the object, so it must leave the index under the
    // old id and enter it under the new one.
    runtime_->unindex_tag(*this);
    tag_ = id;
    runtime_->index_tag(*this);
}

void SceneObject::moved() {
    // An object already marked as moved is not reported again, which keeps repeated moves cheap.
    if (!physics_links.moved) runtime_->physics().object_moved(*this);
}

void SceneObject::set_local_position(Vec3 p) {
    if (p == local_position_) return;
    local_position_ = p;
    moved();
}

void SceneObject::set_local_rotation(Quat q) {
    if (q == local_rotation_) return;
    local_rotation_ = q;
    moved();
}

void SceneObject::set_local_scale(Vec3 s) {
    if (s == local_scale_) return;
    local_scale_ = s;
    moved();
}

// Needs a parent. The offset is scaled by the direct parent's local scale, then rotated and added:
// with an unrotated parent at x 10 and scale 2, a local x of 1 gives a world x of 12.
Vec3 SceneObject::position_below_parent() const {
    const Vec3& ps = parent_->local_scale_;
    Vec3 scaled{local_position_.x * ps.x, local_position_.y * ps.y, local_position_.z * ps.z};
    return parent_->position() + parent_->rotation().rotate(scaled);
}

void SceneObject::set_position(Vec3 world) {
    if (!parent_) {
        set_local_position(world);
        return;
    }
    Vec3 rel = parent_->rotation().inverse().rotate(world - parent_->position());
    // Undoes the parent's scale: a world x of 12 under a parent at 10 with scale 2 gives 2 / 2 =
    // 1. On an axis with scale 0 no local value could reach the target, so the offset is kept
    // undivided.
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    const Vec3& ps = parent_->local_scale_;
    set_local_position({div(rel.x, ps.x), div(rel.y, ps.y), div(rel.z, ps.z)});
}

Quat SceneObject::rotation_below_parent() const { return parent_->rotation() * local_rotation_; }

void SceneObject::set_rotation(Quat world) {
    set_local_rotation(parent_ ? parent_->rotation().inverse() * world : world);
}

void SceneObject::refresh_active_in_hierarchy() {
    const bool now = active_ && (!parent_ || parent_->active_in_hierarchy_);
    if (now == active_in_hierarchy_) return;  // and so it is below
    active_in_hierarchy_ = now;
    for (const auto& ch : children_) ch->refresh_active_in_hierarchy();
}

// Under an inactive ancestor only the object's own flag changes, since was and now are both false
// and no hooks run. Otherwise the whole subtree has its new flags before the first hook is called.
void SceneObject::set_active(bool active) {
    if (active == active_) return;
    bool was = active_in_hierarchy();
    Deactivating walk(was);
    active_ = active;
    refresh_active_in_hierarchy();
    bool now = active_in_hierarchy();
    runtime_->activity_changed();
    if (!was && now) activate_tree();
    if (was && !now) deactivate_tree();
}

// Runs creation and enable steps for everything in this subtree that is now active.
void SceneObject::activate_tree() {
    if (!active_ || destroy_pending_) return;
    // A hook may drop the last other reference to this object, so it is kept alive until the walk
    // ends.
    auto keep = shared_from_this();
    // Copies: a creation step may add components or children.
    auto comps = components_;
    for (auto& c : comps) {
        if (!active_in_hierarchy()) return;
        if (c->remove_pending_) continue;
        if (!c->created_) {
            // Set before the call, so that a walk started from inside on_create does not create
            // the component a second time.
            c->created_ = true;
            c->on_create();
        }
        // Tested again because on_create may have disabled the component, deactivated the object
        // or already caused the enable step.
        if (c->enabled_ && !c->live_enabled_ && active_in_hierarchy()) {
            c->live_enabled_ = true;
            runtime_->component_enabled(c.get());
            c->on_enable();
        }
    }
    auto kids = children_;
    // A hook may have moved a child elsewhere since the list was copied; such a child is no longer
    // this walk's concern.
    for (auto& ch : kids)
        if (ch->parent_ == this) ch->activate_tree();
}

void SceneObject::deactivate_tree() {
    auto keep = shared_from_this();
    auto comps = components_;
    for (auto& c : comps) {
        if (c->live_enabled_) {
            // Cleared before on_disable, so a nested walk cannot disable the same component twice.
            c->live_enabled_ = false;
            c->on_disable();
        }
    }
    auto kids = children_;
    for (auto& ch : kids)
        if (ch->parent_ == this && ch->active_) ch->deactivate_tree();
}

// Keeps the world position and rotation but not the world scale, as the local scale stays the
// same. A null parent makes the object a root.
void SceneObject::set_parent(SceneObject* parent) {
    // Removing the object from its old parent's list may drop the last other reference, so one is
    // held here.
    auto self = shared_from_this();
    Vec3 world_pos = position();
    Quat world_rot = rotation();
    bool was = active_in_hierarchy();
    Deactivating walk(was);
    if (parent_) {
        std::erase(parent_->children_, self);
    } else {
        std::erase(runtime_->roots_, self);
        rooted_ = false;
    }
    parent_ = parent;
    refresh_active_in_hierarchy();
    if (parent) {
        parent->children_.push_back(self);
        scene_ = parent->scene_;
    } else {
        runtime_->add_root(self);
    }
    // Only now does parent_ name the new parent, so the saved world values are converted into
    // local values relative to it.
    set_position(world_pos);
    set_rotation(world_rot);
    // Even where the local values stay, what carries the colliders below may change.
    physics_links.reparented = true;
    moved();
    runtime_->hierarchy_changed();
    bool now = active_in_hierarchy();
    if (!was && now) activate_tree();
    if (was && !now) deactivate_tree();
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/Door//Hinge" finds the same object as "Door/Hinge", and an
        // empty path gives this object itself.
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        for (const auto& ch : cur->children_)
            if (ch->name == part && !ch->destroy_pending_) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name : name; }

int SceneObject::scene() const { return scene_; }

Component& SceneObject::add(const ComponentType& type) {
    auto c = type.make();
    Component& ref = *c;
    add_component(std::move(c), type);
    return ref;
}

void SceneObject::add_component(std::shared_ptr<Component> c, const ComponentType& type) {
    c->object_ = this;
    c->type_ = &type;
    components_.push_back(c);
    runtime_->hierarchy_changed();
    // On an inactive object the component is only attached; activate_tree runs its creation and
    // enable steps once the object becomes active.
    if (!active_in_hierarchy()) return;
    c->created_ = true;
    c->on_create();
    if (c->enabled_ && !c->live_enabled_ && active_in_hierarchy()) {
        c->live_enabled_ = true;
        runtime_->component_enabled(c.get());
        c->on_enable();
    }
}

}  // namespace engine
