// Scene and template files into object trees. Everything is checked before anything is
// built: each problem gives one error naming the file, the object path and the field, and
// a file with any error builds nothing.
#include <functional>
#include <map>
#include <set>

#include "engine/JsonText.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"

namespace engine {

namespace {

// One component as written, with where it came from.
struct ComponentSpec {
    // Null only until add_component fills it in, so later passes use the type without checking.
    const ComponentType* type = nullptr;
    // Points into the parsed JSON of the scene or template instead of copying it, so that JSON has
    // to stay alive and unchanged until the fields have been assigned.
    const json* fields = nullptr;
    bool enabled = true;
};

// One object of the expanded tree. Template instances are expanded in place; `scope` is the
// key that paths in that template's fields are relative to.
struct Node {
    std::string name, tag;
    bool active = true;
    // Defaults for whatever the file leaves out. A template instance is read into the same node
    // twice, so these hold only where neither the template root nor the instance gives a value.
    Vec3 position, rotation, scale{1, 1, 1};
    std::vector<ComponentSpec> components;
    std::vector<Node> children;
    std::string key;    // the path other fields use to refer to this object
    std::string scope;  // "" in a scene; the template instance's key inside a template
    std::string file;   // file it was written in
    std::string where;  // its path inside that file, for errors
};

const std::set<std::string> kObjectKeys = {
    "name", "tag", "active", "position", "rotation", "scale", "components", "children", "template"};

// Turns JSON objects into Nodes by recursion: expand and expand_body set up one node, and add_body
// calls expand for each child. Problems are appended to errors_ and reading goes on where it can,
// so one run collects many of them; a node left half filled by an error does no harm because
// build_tree then builds nothing.
class Expander {
  public:
    Expander(const Assets& assets, std::string& errors) : assets_(assets), errors_(errors) {}

    void error(const std::string& file, const std::string& where, const std::string& what) {
        errors_ += file + ": object " + (where.empty() ? "(root)" : where) + ": " + what + "\n";
    }

    // An object's "name" where it is a string; anything else is reported by read_header.
    static std::string name_of(const json& j, const std::string& fallback) {
        auto it = j.find("name");
        return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
    }

    // Writes out only when all three elements are numbers, so after an error the node keeps its
    // earlier value.
    static bool vec(const json& j, Vec3& out) {
        if (!j.is_array() || j.size() != 3) return false;
        for (const auto& e : j)
            if (!e.is_number()) return false;
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
        return true;
    }

    // Reads one object (and below) into node. parent_key is the key of the parent ("" for
    // roots); scope is the template scope in force.
    void expand(const json& j, Node& node, const std::string& file, const std::string& parent_where,
                const std::string& parent_key, const std::string& scope, int depth) {
        if (!j.is_object()) {
            error(file, parent_where, "expected an object, found " + json_excerpt(j));
            return;
        }
        // Stops endless recursion. A template instance uses two levels, one for the template root
        // and one for that root's children, so a template holding an instance of itself as a child
        // is entered at depths 0, 2, 4 and so on, and is refused at 34.
        if (depth > 32) {
            error(file, parent_where, "objects nest too deeply (a template that contains itself?)");
            return;
        }
        std::string name =
            j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        std::string where = parent_where.empty() ? name : parent_where + "/" + name;
        node.file = file;

        if (j.contains("template")) {
            if (!j["template"].is_string() ||
                !assets_.template_tree(j["template"].get<std::string>())) {
                error(file, where, "no template " + json_excerpt(j["template"]));
                return;
            }
            std::string tname = j["template"];
            const json& troot = *assets_.template_tree(tname);
            // An instance without a name takes the template root's name, and if that is missing
            // too, the template's own name.
            const std::string root_name = name_of(troot, tname);
            if (name.empty()) name = root_name;
            where = parent_where.empty() ? name : parent_where + "/" + name;
            // Keys follow the expanded tree while error paths follow the file. For a template
            // rooted at "Door" with a child "Hinge", used as "Gate" under "Level", the child's key
            // is "Level/Gate/Hinge" but its errors name "Door/Hinge" in the template's file.
            std::string key = parent_key.empty() ? name : parent_key + "/" + name;
            // The template's own tree, with this instance's key as its scope.
            expand_body(troot, node, assets_.template_file(tname), root_name, key, key, depth + 1);
            // expand_body has left the template root's name, file and error path in the node;
            // those of the instance replace them from here on.
            node.name = name;
            node.key = key;
            node.scope = key;
            // The instance's own values override the template root's.
            read_header(j, node, file, where);
            node.file = file;
            node.where = where;
            // Components and children written on the instance are added after the template's, not
            // in place of them. The children get the surrounding scope, because they were written
            // in the outer file, while the template's own children were expanded with the
            // instance's key as scope.
            add_body(j, node, file, where, key, scope, depth);
            return;
        }
        // A missing name is reported but does not end the expansion, so problems further down in
        // the same object still show up.
        if (name.empty()) error(file, where, "an object needs a \"name\"");
        std::string key = parent_key.empty() ? name : parent_key + "/" + name;
        node.name = name;
        node.key = key;
        node.scope = scope;
        node.where = where;
        read_header(j, node, file, where);
        add_body(j, node, file, where, key, scope, depth);
    }

  private:
    // A template root: its header and body, keyed under `key`, its paths relative to `scope`.
    void expand_body(const json& j, Node& node, const std::string& file, const std::string& where,
                     const std::string& key, const std::string& scope, int depth) {
        if (!j.is_object()) {
            error(file, where, "expected an object");
            return;
        }
        node.name = name_of(j, where);
        node.key = key;
        node.scope = scope;
        node.file = file;
        node.where = where;
        read_header(j, node, file, where);
        add_body(j, node, file, where, key, scope, depth);
    }

    // Touches only the node fields whose keys are present, which is what makes overriding work: a
    // second call for the instance replaces, say, the position and leaves the template's scale
    // alone.
    void read_header(const json& j, Node& node, const std::string& file, const std::string& where) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!kObjectKeys.count(it.key()))
                error(file, where, "unknown key \"" + it.key() + "\"");
        if (j.contains("name") && !j["name"].is_string())
            error(file, where, "name: expected a string, found " + json_excerpt(j["name"]));
        if (j.contains("tag")) {
            if (j["tag"].is_string())
                node.tag = j["tag"];
            else
                error(file, where, "tag: expected a string");
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean())
                node.active = j["active"];
            else
                error(file, where, "active: expected true or false");
        }
        // The shape is tested first, and the world limit is applied only to a well-formed vector,
        // so a bad position gives one error and not two.
        if (j.contains("position") && !vec(j["position"], node.position))
            error(file, where, "position: expected [x, y, z]");
        else if (j.contains("position"))
            if (auto e = check_within(j["position"], kWorldLimit))
                error(file, where, "position: " + *e);
        if (j.contains("rotation") && !vec(j["rotation"], node.rotation))
            error(file, where, "rotation: expected [x, y, z] in degrees");
        if (j.contains("scale") && !vec(j["scale"], node.scale))
            error(file, where, "scale: expected [x, y, z]");
    }

    // The caller passes the scope for the children separately from node.scope, since the two
    // differ for a template instance.
    void add_body(const json& j, Node& node, const std::string& file, const std::string& where,
                  const std::string& key, const std::string& scope, int depth) {
        if (j.contains("components")) {
            if (!j["components"].is_array())
                error(file, where, "components: expected a list");
            else
                for (const auto& c : j["components"]) add_component(c, node, file, where);
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) {
                error(file, where, "children: expected a list");
                return;
            }
            for (const auto& c : j["children"]) {
                Node child;
                expand(c, child, file, where, key, scope, depth + 1);
                node.children.push_back(std::move(child));
            }
        }
    }

    void add_component(const json& c, Node& node, const std::string& file,
                       const std::string& where) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            error(file, where, "a component needs a \"type\"");
            return;
        }
        std::string type = c["type"];
        // The type is looked up now, so an unknown one is reported with its object and never
        // reaches the field checks or the build.
        const ComponentType* t = Registry::instance().find(type);
        if (!t) {
            error(file, where, "unknown component type \"" + type + "\"");
            return;
        }
        ComponentSpec spec;
        spec.type = t;
        spec.fields = &c;
        if (c.contains("enabled")) {
            if (c["enabled"].is_boolean())
                spec.enabled = c["enabled"];
            else
                error(file, where, type + ".enabled: expected true or false");
        }
        node.components.push_back(spec);
    }

    const Assets& assets_;
    std::string& errors_;
};

// Stores pointers into the tree, so the nodes must not move afterwards. Walks a parent before its
// children, the same order in which build_tree registers the objects, so that a repeated path
// means the same object when checking and when assigning.
void index_nodes(const Node& n, std::map<std::string, const Node*>& out) {
    out.emplace(n.key, &n);  // the first of equal paths wins
    for (const auto& c : n.children) index_nodes(c, out);
}

// Turns a path as written in a field into a key. With scope "Level/Gate", "Hinge" becomes
// "Level/Gate/Hinge" and "." becomes "Level/Gate"; with no scope the path is already the key.
std::string scoped(const std::string& scope, std::string_view path) {
    if (scope.empty()) return std::string(path);
    if (path == "." || path.empty()) return scope;
    return scope + "/" + std::string(path);
}

// Answers the field checks and reads from the expanded tree and, once built, the objects.
class TreeContext : public LoadContext {
  public:
    TreeContext(const std::map<std::string, const Node*>& nodes, const Assets& assets)
        : nodes_(nodes), assets_(assets) {}

    // Returns null when no object has that path, and an empty list when the object exists without
    // components. The lists live in a std::map, so a returned pointer stays valid while other
    // entries are added.
    const std::vector<const ComponentType*>* object_types(std::string_view path) const override {
        auto it = nodes_.find(scoped(scope_, path));
        if (it == nodes_.end()) return nullptr;
        auto& cache = types_[it->first];
        if (cache.empty())
            for (const auto& c : it->second->components) cache.push_back(c.type);
        return &cache;
    }
    // Finds nothing during the field checks, because objects_ is filled only while the tree is
    // being built; checks have to rely on object_types.
    std::shared_ptr<SceneObject> object(std::string_view path) const override {
        auto it = objects_.find(scoped(scope_, path));
        return it == objects_.end() ? nullptr : it->second;
    }
    const Assets& assets() const override { return assets_; }

    // Must be called for each node before its fields are checked or assigned, or its paths resolve
    // against the previous node's scope.
    void set_scope(const std::string& s) { scope_ = s; }
    std::map<std::string, std::shared_ptr<SceneObject>> objects_;

  private:
    const std::map<std::string, const Node*>& nodes_;
    const Assets& assets_;
    std::string scope_;
    mutable std::map<std::string, std::vector<const ComponentType*>> types_;
};

// Sets the scope once per node and handles the node's components before its children, so the scope
// need not be restored after the recursion.
void check_fields(const Node& n, TreeContext& ctx, std::string& errors) {
    ctx.set_scope(n.scope);
    for (const auto& c : n.components) {
        for (auto it = c.fields->begin(); it != c.fields->end(); ++it) {
            // These two keys belong to the component entry itself and were read by add_component;
            // they are not fields of the type.
            if (it.key() == "type" || it.key() == "enabled") continue;
            const FieldInfo* f = c.type->field(it.key());
            std::string at =
                n.file + ": object " + n.where + ": field " + c.type->name + "." + it.key() + ": ";
            if (!f) {
                errors += at + "unknown field\n";
                continue;
            }
            if (auto e = f->check(it.value(), ctx)) errors += at + *e + "\n";
        }
    }
    for (const auto& ch : n.children) check_fields(ch, ctx, errors);
}

}  // namespace

// Works in passes: expand, index, check, make objects, attach components, assign fields. On
// failure it returns false with the messages in errors and leaves out untouched; on success it
// appends the root objects to out. It calls neither on_create nor on_enable itself.
bool Runtime::build_tree(const json& scene, std::string_view name, std::string& errors,
                         const std::string& file, std::vector<std::shared_ptr<SceneObject>>& out) {
    (void)name;
    std::string errs;
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) {
        errors = file + ": a scene needs an \"objects\" list";
        return false;
    }
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (it.key() != "objects" && it.key() != "name")
            errs += file + ": unknown key \"" + it.key() + "\"\n";

    Expander ex(assets_, errs);
    std::vector<Node> roots;
    for (const auto& o : scene["objects"]) {
        Node n;
        ex.expand(o, n, file, "", "", "", 0);
        roots.push_back(std::move(n));
    }
    // The index is made only once roots is complete, because growing that vector could move the
    // nodes its pointers refer to.
    std::map<std::string, const Node*> index;
    for (const auto& r : roots) index_nodes(r, index);
    TreeContext ctx(index, assets_);
    // Fields are checked only on a tree that expanded without errors. Otherwise a component
    // dropped for its unknown type could cause further, misleading errors in fields that refer to
    // it.
    if (errs.empty())
        for (const auto& r : roots) check_fields(r, ctx, errs);
    if (!errs.empty()) {
        // Each collected message ends in a newline; the last one is cut off.
        errors = errs.substr(0, errs.size() - 1);
        return false;
    }

    // Build every object first, then fill in fields, so references can point anywhere. The
    // objects are made first and their components after them: the objects the frame reads
    // side by side (a walk path's walkers) lie closer together that way than with each
    // object's components between them.
    struct Made {
        const Node* node;
        std::shared_ptr<SceneObject> object;
    };
    std::vector<Made> made;
    std::function<std::shared_ptr<SceneObject>(const Node&, SceneObject*)> make =
        [&](const Node& n, SceneObject* parent) {
            auto o = std::make_shared<SceneObject>(*this, n.name);
            // The tag goes through its setter because the runtime keeps an index of tags. The
            // transform is written straight to the members, which skips the physics report that
            // the setters make.
            o->set_tag(n.tag);
            o->local_position_ = n.position;
            o->local_rotation_ = Quat::from_euler(n.rotation);
            o->local_scale_ = n.scale;
            o->active_ = n.active;
            o->parent_ = parent;
            // The parent's flag is already final here, since an object is made before its
            // children; an active child of an inactive parent therefore starts as inactive in the
            // hierarchy.
            o->active_in_hierarchy_ = n.active && (!parent || parent->active_in_hierarchy_);
            // Like the index, emplace keeps the first object of equal keys. Later ones are still
            // built, but paths do not reach them.
            ctx.objects_.emplace(n.key, o);
            made.push_back({&n, o});
            for (const auto& c : n.children) o->children_.push_back(make(c, o.get()));
            return o;
        };
    for (const auto& r : roots) out.push_back(make(r, nullptr));

    for (auto& m : made) {
        for (const auto& spec : m.node->components) {
            auto c = spec.type->make();
            c->object_ = m.object.get();
            c->type_ = spec.type;
            c->enabled_ = spec.enabled;
            // Appended in the order of the specs, so that index i means the same component in both
            // lists when the fields are assigned below.
            m.object->components_.push_back(c);
        }
    }
    for (auto& m : made) {
        ctx.set_scope(m.node->scope);
        for (std::size_t i = 0; i < m.node->components.size(); ++i) {
            const auto& spec = m.node->components[i];
            Component& c = *m.object->components_[i];
            for (auto it = spec.fields->begin(); it != spec.fields->end(); ++it) {
                if (it.key() == "type" || it.key() == "enabled") continue;
                // The lookup cannot fail here: check_fields has already turned unknown fields into
                // errors, and with an error the function returned before building.
                spec.type->field(it.key())->assign(c, it.value(), ctx);
            }
        }
    }
    return true;
}

}  // namespace engine
