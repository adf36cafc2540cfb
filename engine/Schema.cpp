/*
 * Keeps the table of registered component types and turns JSON into field values and handler
 * arguments. Conversion runs in two steps: a check returns nothing when the JSON fits, or else the
 * reason, and the matching read then converts without testing the shape again, so it must only be
 * given JSON its check accepted. Checks on references ask the context which component types a path
 * will carry, while reads fetch the object itself. A binding stores component and handler names
 * and looks them up in the registry again whenever it is invoked.
 */
#include "engine/Schema.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"

namespace engine {

// A function-local static is built on first use, so the static initialisers that
// CURBSIDE_COMPONENT places in other .cpp files can register in whatever order they run.
Registry& Registry::instance() {
    static Registry r;
    return r;
}

void Registry::add(std::unique_ptr<ComponentType> type) {
    // by_type_ only borrows the pointer; by_name_ becomes the owner below. The pointer has to be
    // taken before the move empties `type`, and it stays valid because moving a unique_ptr leaves
    // the object where it is.
    by_type_[type->type] = type.get();
    std::string name = type->name;
    by_name_[name] = std::move(type);
}

// The map's transparent std::less<> lets the string_view be compared directly, with no temporary
// std::string.
const ComponentType* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second.get();
}

const ComponentType* Registry::find(std::type_index t) const {
    auto it = by_type_.find(t);
    return it == by_type_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> Registry::all() const {
    std::vector<const ComponentType*> out;
    // The map iterates in key order, which is what gives the result its sorting by name.
    for (const auto& [n, t] : by_name_) out.push_back(t.get());
    return out;
}

// Linear search, first match wins. The pointer leads into the `fields` vector, so it holds only
// until another field is added to the type.
const FieldInfo* ComponentType::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const HandlerInfo* ComponentType::handler(std::string_view n) const {
    for (const auto& h : handlers)
        if (h.name == n) return &h;
    return nullptr;
}

// Built on the first call and cached in a mutable member, so a const type can still create it.
// Nothing here attaches it to a scene object; check_component_ref uses it to test a type before
// any real component exists.
const Component& ComponentType::prototype() const {
    if (!prototype_) prototype_ = make();
    return *prototype_;
}

std::string type_name_of(std::type_index t) {
    if (const auto* ct = Registry::instance().find(t)) return ct->name;
    // Not registered (yet: registration order across files is not fixed): the C++ name,
    // which for the game's components is their registered name too.
    int status = 0;
    // On success the demangler returns a malloc'd buffer, hence std::free; on failure it returns
    // null, which free accepts, and the raw name is used instead.
    char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string n = status == 0 && demangled ? demangled : t.name();
    std::free(demangled);
    // 8 is the length of "engine::", so engine::Text becomes "Text", while a type outside the
    // namespace keeps its full name.
    if (n.rfind("engine::", 0) == 0) n.erase(0, 8);
    return n;
}

// Gives the shortest text that reads back as the same float, whatever the locale: 0.1f gives
// "0.1". NaN and the infinities are spelled out first, as to_chars has its own words for them.
std::string number_text(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
    return std::string(buf, r.ptr);
}

const char* arg_kind_name(ArgKind k) {
    switch (k) {
        case ArgKind::None:
            return "none";
        case ArgKind::Int:
            return "int";
        case ArgKind::Float:
            return "float";
        case ArgKind::String:
            return "string";
        case ArgKind::Bool:
            return "bool";
        case ArgKind::Object:
            return "object";
    }
    // Reached only by a value that is none of the enumerators; with no default case, compilers can
    // warn when a new kind is left out of the switch.
    return "?";
}

// Arguments follow the same rules as fields of that type, so an Int takes 2 or 2.0 but not 2.5.
// None accepts only null, which is also how callers pass a missing argument.
std::optional<std::string> check_arg(ArgKind k, const json& j, const LoadContext& ctx) {
    switch (k) {
        case ArgKind::None:
            if (j.is_null()) return std::nullopt;
            return "this handler takes no argument";
        case ArgKind::Int:
            return FieldTraits<int>::check(j, ctx);
        case ArgKind::Float:
            return FieldTraits<float>::check(j, ctx);
        case ArgKind::String:
            return FieldTraits<std::string>::check(j, ctx);
        case ArgKind::Bool:
            return FieldTraits<bool>::check(j, ctx);
        case ArgKind::Object:
            return FieldTraits<ObjectRef>::check(j, ctx);
    }
    return std::nullopt;
}

// The alternative stored in the variant has to match the kind, because the wrapper made by
// Schema::one fetches it by exact type and passes a default value when it finds another. None
// yields the empty monostate.
HandlerArg read_arg(ArgKind k, const json& j, const LoadContext& ctx) {
    switch (k) {
        case ArgKind::None:
            return {};
        case ArgKind::Int:
            return FieldTraits<int>::read(j, ctx);
        case ArgKind::Float:
            return FieldTraits<float>::read(j, ctx);
        case ArgKind::String:
            return FieldTraits<std::string>::read(j, ctx);
        case ArgKind::Bool:
            return FieldTraits<bool>::read(j, ctx);
        case ArgKind::Object:
            return FieldTraits<ObjectRef>::read(j, ctx);
    }
    return {};
}

std::optional<std::string> check_within(const json& j, float limit) {
    auto inside = [&](const json& e) {
        // Compared as double: with a limit of 100, 100.0000001 would round to exactly 100 as a
        // float and slip through. Entries that are not numbers pass, since reporting a wrong type
        // is left to the field's own check.
        return !e.is_number() || std::fabs(e.get<double>()) <= static_cast<double>(limit);
    };
    // The limit itself is allowed, and an empty array passes.
    bool ok = j.is_array() ? std::all_of(j.begin(), j.end(), inside) : inside(j);
    if (ok) return std::nullopt;
    const std::string range = number_text(-limit) + " to " + number_text(limit);
    return "expected " + std::string(j.is_array() ? "numbers" : "a number") + " from " + range +
           " (the world's range), found " + json_excerpt(j);
}

// --- vectors and colours ---

std::optional<std::string> FieldTraits<Vec3>::check(const json& j, const LoadContext&) {
    if (j.is_array() && (j.size() == 2 || j.size() == 3)) {
        for (const auto& e : j)
            if (!e.is_number()) return "expected numbers in the vector, found " + json_excerpt(j);
        return std::nullopt;
    }
    return "expected a vector [x, y, z], found " + json_excerpt(j);
}

Vec3 FieldTraits<Vec3>::read(const json& j, const LoadContext&) {
    // A two-number vector lies in the z = 0 plane: [1, 2] reads as (1, 2, 0).
    return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : 0.0f};
}

std::string FieldTraits<Vec3>::text(const Vec3& v) {
    return "[" + number_text(v.x) + ", " + number_text(v.y) + ", " + number_text(v.z) + "]";
}

namespace {
// Value of one hex digit in either case, or -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts "#RRGGBB" or "#RRGGBBAA" and writes `out` only on success, so a failed parse leaves the
// caller's colour as it was.
bool parse_hex_colour(const std::string& s, Color& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    // Alpha starts at 1 and keeps that value when the text has only six digits.
    float parts[4] = {1, 1, 1, 1};
    // i steps over digit pairs and n over channels. The two allowed lengths guarantee that s[i +
    // 1] exists. "#FF8000" gives 255/255 = 1, 128/255 = about 0.502, and 0.
    for (std::size_t i = 1, n = 0; i < s.size(); i += 2, ++n) {
        int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        parts[n] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}
}  // namespace

std::optional<std::string> FieldTraits<Color>::check(const json& j, const LoadContext&) {
    Color c;
    // The parsed colour is thrown away; only whether it parses matters. A malformed string falls
    // through to the last message, which lists the accepted forms.
    if (j.is_string() && parse_hex_colour(j.get<std::string>(), c)) return std::nullopt;
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (const auto& e : j)
            if (!e.is_number()) return "expected numbers in the colour, found " + json_excerpt(j);
        return std::nullopt;
    }
    return "expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a], found " + json_excerpt(j);
}

Color FieldTraits<Color>::read(const json& j, const LoadContext&) {
    Color c;
    if (j.is_string()) {
        // The result is ignored because check has already parsed the same string successfully.
        parse_hex_colour(j.get<std::string>(), c);
        return c;
    }
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
            j.size() > 3 ? j[3].get<float>() : 1.0f};
}

// Writes the list form with alpha even if the colour came from hex text: "#FF0000" comes back as
// "[1, 0, 0, 1]".
std::string FieldTraits<Color>::text(const Color& v) {
    return "[" + number_text(v.r) + ", " + number_text(v.g) + ", " + number_text(v.b) + ", " +
           number_text(v.a) + "]";
}

// --- references ---

std::optional<std::string> FieldTraits<ObjectRef>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_string()) return "expected an object path, found " + json_excerpt(j);
    // Asks for the types at the path rather than the object, which may not be built yet. An object
    // without components still has a list, an empty one, and so passes.
    if (!ctx.object_types(j.get<std::string>()))
        return "no object at \"" + j.get<std::string>() + "\"";
    return std::nullopt;
}

ObjectRef FieldTraits<ObjectRef>::read(const json& j, const LoadContext& ctx) {
    return ObjectRef(ctx.object(j.get<std::string>()));
}

std::string FieldTraits<ObjectRef>::text(const ObjectRef& v) {
    auto* o = v.get();
    return o ? o->path() : "";
}

std::optional<std::string> check_component_ref(const json& j, const LoadContext& ctx,
                                               const std::string& wanted,
                                               const std::function<bool(const Component&)>& is) {
    if (!j.is_string()) return "expected an object path, found " + json_excerpt(j);
    const auto* types = ctx.object_types(j.get<std::string>());
    if (!types) return "no object at \"" + j.get<std::string>() + "\"";
    // Runs the predicate on each type's prototype in place of the real component. For Ref<T> that
    // is a dynamic_cast, so a component derived from T counts too.
    for (const auto* t : *types)
        if (is(t->prototype())) return std::nullopt;
    return "the object at \"" + j.get<std::string>() + "\" has no " + wanted;
}

// The counterpart on built objects: the first component in the object's order that satisfies the
// predicate, or null when the object or such a component is absent.
std::shared_ptr<Component> read_component_ref(const json& j, const LoadContext& ctx,
                                              const std::function<bool(const Component&)>& is) {
    auto o = ctx.object(j.get<std::string>());
    if (!o) return nullptr;
    for (const auto& c : o->components())
        if (is(*c)) return c;
    return nullptr;
}

// Gives the path of the owning object, the same form in which a component reference is written in
// JSON.
std::string component_ref_text(const Component* c) { return c ? c->object().path() : ""; }

std::optional<std::string> FieldTraits<TemplateRef>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_string()) return "expected a template name, found " + json_excerpt(j);
    if (!ctx.assets().template_tree(j.get<std::string>()))
        return "no template \"" + j.get<std::string>() + "\"";
    return std::nullopt;
}

// Only the name is kept; the tree found by check is not stored.
TemplateRef FieldTraits<TemplateRef>::read(const json& j, const LoadContext&) {
    return {j.get<std::string>()};
}

std::optional<std::string> FieldTraits<Clip>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_string()) return "expected a clip name, found " + json_excerpt(j);
    if (!ctx.assets().has_clip(j.get<std::string>()))
        return "no clip \"" + j.get<std::string>() + "\"";
    return std::nullopt;
}

Clip FieldTraits<Clip>::read(const json& j, const LoadContext&) { return {j.get<std::string>()}; }

std::optional<std::string> FieldTraits<Sprite>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_string()) return "expected a sprite name, found " + json_excerpt(j);
    if (!ctx.assets().has_sprite(j.get<std::string>()))
        return "no sprite \"" + j.get<std::string>() + "\"";
    return std::nullopt;
}

Sprite FieldTraits<Sprite>::read(const json& j, const LoadContext&) {
    return {j.get<std::string>()};
}

std::optional<std::string> FieldTraits<MaterialRef>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_string()) return "expected a material name, found " + json_excerpt(j);
    if (!ctx.assets().material(j.get<std::string>()))
        return "no material \"" + j.get<std::string>() + "\"";
    return std::nullopt;
}

// Unlike templates, clips and sprites, which keep a name, this stores what the assets return for
// the name.
MaterialRef FieldTraits<MaterialRef>::read(const json& j, const LoadContext& ctx) {
    return ctx.assets().material(j.get<std::string>());
}

// --- bindings ---

std::optional<std::string> FieldTraits<Binding>::check(const json& j, const LoadContext& ctx) {
    if (!j.is_object())
        return "expected {\"target\", \"component\", \"handler\", \"arg\"}, found " +
               json_excerpt(j);
    // Unknown keys are refused so that a misspelt "arg" is reported instead of silently leaving
    // the handler without its argument.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "component" && it.key() != "handler" &&
            it.key() != "arg")
            return "unknown key \"" + it.key() + "\" in a binding";
    if (!j.contains("target") || !j["target"].is_string())
        return "a binding needs a \"target\" object path";
    if (!j.contains("component") || !j["component"].is_string())
        return "a binding needs a \"component\" type";
    if (!j.contains("handler") || !j["handler"].is_string())
        return "a binding needs a \"handler\" name";
    std::string target = j["target"], comp = j["component"], handler = j["handler"];
    const auto* types = ctx.object_types(target);
    if (!types) return "no object at \"" + target + "\"";
    // The object itself is the receiver here, so neither the registry nor the component list is
    // consulted.
    if (comp == kObjectBinding) {
        if (handler != kSetActive)
            return "a GameObject binding's handler is \"SetActive\", found \"" + handler + "\"";
        json arg = j.contains("arg") ? j["arg"] : json();
        // Null is accepted because invoke then takes the value from its `dynamic` parameter.
        if (arg.is_null() || arg.is_boolean()) return std::nullopt;
        return "GameObject.SetActive argument: expected true or false, found " + json_excerpt(arg);
    }
    const ComponentType* type = Registry::instance().find(comp);
    if (!type) return "unknown component type \"" + comp + "\"";
    bool present = false;
    // Needs exactly this type, not one derived from it, because invoke compares component types in
    // the same way.
    for (const auto* t : *types) present = present || t == type;
    if (!present) return "the object at \"" + target + "\" has no " + comp;
    const HandlerInfo* h = type->handler(handler);
    if (!h) return comp + " has no handler \"" + handler + "\"";
    json arg = j.contains("arg") ? j["arg"] : json();
    // Float and bool handlers may take the widget's own value instead of a bound one.
    if (arg.is_null() &&
        (h->arg == ArgKind::Float || h->arg == ArgKind::Bool || h->arg == ArgKind::Int))
        return std::nullopt;
    // A missing argument arrives here as null: fine for a handler that takes none, but an error
    // for one that wants a string or an object.
    if (auto e = check_arg(h->arg, arg, ctx)) return comp + "." + handler + " argument: " + *e;
    return std::nullopt;
}

Binding FieldTraits<Binding>::read(const json& j, const LoadContext& ctx) {
    Binding b;
    b.target = ObjectRef(ctx.object(j["target"].get<std::string>()));
    b.component = j["component"];
    b.handler = j["handler"];
    // operator[] on a const json needs the key to exist, so an absent "arg" is turned into null
    // explicitly.
    json arg = j.contains("arg") ? j["arg"] : json();
    if (b.component == kObjectBinding) {
        // Without a boolean, b.arg stays monostate, which invoke reads as "nothing bound".
        if (arg.is_boolean()) b.arg = arg.get<bool>();
        return b;
    }
    const ComponentType* type = Registry::instance().find(b.component);
    // The handler's declared kind decides how the argument is read. A null one is skipped, since
    // the typed reads would throw on it, and b.arg stays monostate.
    if (type && !arg.is_null())
        if (const HandlerInfo* h = type->handler(b.handler)) b.arg = read_arg(h->arg, arg, ctx);
    return b;
}

// For example "Canvas/Panel:Success.Continue". The bound argument is left out, and an unset target
// leaves nothing before the colon.
std::string FieldTraits<Binding>::text(const Binding& v) {
    auto* o = v.target.get();
    return (o ? o->path() : std::string()) + ":" + v.component + "." + v.handler;
}

// A target, type, handler or component that cannot be found makes the call do nothing. A bound
// argument takes precedence over `dynamic`.
void Binding::invoke(const HandlerArg& dynamic) const {
    SceneObject* o = target.get();
    if (!o) return;
    if (component == kObjectBinding) {
        // get_if returns null when the chosen value is not a bool, for instance when nothing is
        // bound and `dynamic` is empty; the object's activity is then left alone.
        const bool* on =
            std::get_if<bool>(std::holds_alternative<std::monostate>(arg) ? &dynamic : &arg);
        if (on) o->set_active(*on);
        return;
    }
    const ComponentType* type = Registry::instance().find(component);
    if (!type) return;
    const HandlerInfo* h = type->handler(handler);
    if (!h) return;
    for (const auto& c : o->components()) {
        if (&c->type() != type) continue;
        // `c` refers into the object's component vector, which the handler may change by adding or
        // removing components. This copy keeps the component alive through the call, and returning
        // straight afterwards means the loop's iterator is not used again.
        auto keep = c;
        h->call(*c, std::holds_alternative<std::monostate>(arg) ? dynamic : arg);
        return;
    }
}

}  // namespace engine
