// Component types by name: their fields and their button handlers, as scene files, the
// scenario runner and the `components` listing see them.
//
// A component describes itself once, in its .cpp:
//
//   void T_Money::describe(engine::Schema<T_Money>& s) {
//       s.field("totalMoneyKey", &T_Money::totalMoneyKey)
//        .field("bakiyeyok", &T_Money::bakiyeyok)
//        .handler("oilrepair1", &T_Money::oilrepair1);
//   }
//   CURBSIDE_COMPONENT(T_Money)
//
// Field types: int, float, bool, std::string, Vec3, Color, ObjectRef, Ref<T>, TemplateRef,
// Clip, Sprite, MaterialRef, Binding (a button's click target), and std::vector of any of
// these. Handlers take no argument or one int, float, bool, std::string or ObjectRef.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/JsonText.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"

namespace engine {

using json = nlohmann::json;
struct ComponentType;

// What a field's reader may ask about the scene being loaded (or the live scene, when a
// scenario sets a field). Paths are "/"-separated object names from a root.
class LoadContext {
  public:
    virtual ~LoadContext() = default;
    // Types of the components the object at path will carry; nullptr when no object is there.
    virtual const std::vector<const ComponentType*>* object_types(std::string_view path) const = 0;
    // The built object at path (only while building or live).
    virtual std::shared_ptr<SceneObject> object(std::string_view path) const = 0;
    virtual const Assets& assets() const = 0;
};

// Argument bound to a handler.
enum class ArgKind { None, Int, Float, String, Bool, Object };
using HandlerArg = std::variant<std::monostate, int, float, std::string, bool, ObjectRef>;
const char* arg_kind_name(ArgKind k);
// Checks a JSON argument against a kind; returns the reason when it does not fit.
std::optional<std::string> check_arg(ArgKind k, const json& j, const LoadContext& ctx);
HandlerArg read_arg(ArgKind k, const json& j, const LoadContext& ctx);

struct HandlerInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const HandlerArg&)> call;
};

struct FieldInfo {
    std::string name;
    std::string type_name;     // "int", "float", "object", "ref<Text>", "list<object>", ...
    std::string default_text;  // the value a fresh component has
    std::function<std::optional<std::string>(const json&, const LoadContext&)> check;
    std::function<void(Component&, const json&, const LoadContext&)> assign;
    std::function<std::string(const Component&)> text;
    // Objects the field refers to (for scenario paths like @Type.field[2]).
    std::function<void(const Component&, std::vector<SceneObject*>&)> referenced;
};

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<HandlerInfo> handlers;
    // Which hooks the type has of its own, known when it registers: the frame loop visits only
    // components with a frame step, physics tells only those with a callback of that kind.
    bool frame_step = true;
    unsigned physics_hooks = kAllPhysicsHooks;
    static constexpr unsigned kTriggerEnter = 1, kTriggerStay = 2, kTriggerExit = 4, kCollision = 8,
                              kAllPhysicsHooks = 15;
    const FieldInfo* field(std::string_view n) const;
    const HandlerInfo* handler(std::string_view n) const;
    // A fresh instance kept for type tests and defaults.
    const Component& prototype() const;

  private:
    mutable std::shared_ptr<Component> prototype_;
};

class Registry {
  public:
    static Registry& instance();
    void add(std::unique_ptr<ComponentType> type);
    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(std::type_index t) const;
    // Every type, sorted by name.
    std::vector<const ComponentType*> all() const;

  private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name_;
    std::map<std::type_index, const ComponentType*> by_type_;
};

// A button's (or slider's) click target as written in a scene file:
//   {"target": "Canvas/Panel", "component": "Success", "handler": "Continue", "arg": 2}
// or one that shows or hides the target object itself (a panel's open and close buttons):
//   {"target": "Canvas/Pause", "component": "GameObject", "handler": "SetActive", "arg": true}
inline constexpr const char* kObjectBinding = "GameObject";
inline constexpr const char* kSetActive = "SetActive";
struct Binding {
    ObjectRef target;
    std::string component;
    std::string handler;
    HandlerArg arg;
    // Calls the handler on the first component of that type on the target, if both exist.
    // A handler that takes a float or bool and has no bound argument gets `dynamic`.
    void invoke(const HandlerArg& dynamic = {}) const;
};

// --- field traits --------------------------------------------------------------------------

template <class M, class = void>
struct FieldTraits;

std::string number_text(float f);

// Whether a number, or every number of a list, lies within -limit .. limit.
std::optional<std::string> check_within(const json& j, float limit);

template <>
struct FieldTraits<int> {
    static std::string name() { return "int"; }
    static std::optional<std::string> check(const json& j, const LoadContext&) {
        if (j.is_number_integer()) return std::nullopt;
        if (j.is_number_float() &&
            j.get<double>() == static_cast<double>(static_cast<long long>(j.get<double>())))
            return std::nullopt;
        return "expected an integer, found " + json_excerpt(j);
    }
    static int read(const json& j, const LoadContext&) { return static_cast<int>(j.get<double>()); }
    static std::string text(const int& v) { return std::to_string(v); }
    static void refs(const int&, std::vector<SceneObject*>&) {}
};

// 64-bit integers (scores): whole JSON numbers only, so a large score is never rounded.
template <>
struct FieldTraits<std::int64_t> {
    static std::string name() { return "int64"; }
    static std::optional<std::string> check(const json& j, const LoadContext&) {
        if (j.is_number_integer()) return std::nullopt;
        return "expected a whole number, found " + j.dump();
    }
    static std::int64_t read(const json& j, const LoadContext&) { return j.get<std::int64_t>(); }
    static std::string text(const std::int64_t& v) { return std::to_string(v); }
    static void refs(const std::int64_t&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<float> {
    static std::string name() { return "float"; }
    static std::optional<std::string> check(const json& j, const LoadContext&) {
        if (j.is_number()) return std::nullopt;
        return "expected a number, found " + json_excerpt(j);
    }
    static float read(const json& j, const LoadContext&) { return j.get<float>(); }
    static std::string text(const float& v) { return number_text(v); }
    static void refs(const float&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<bool> {
    static std::string name() { return "bool"; }
    static std::optional<std::string> check(const json& j, const LoadContext&) {
        if (j.is_boolean()) return std::nullopt;
        return "expected true or false, found " + json_excerpt(j);
    }
    static bool read(const json& j, const LoadContext&) { return j.get<bool>(); }
    static std::string text(const bool& v) { return v ? "true" : "false"; }
    static void refs(const bool&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<std::string> {
    static std::string name() { return "string"; }
    static std::optional<std::string> check(const json& j, const LoadContext&) {
        if (j.is_string()) return std::nullopt;
        return "expected a string, found " + json_excerpt(j);
    }
    static std::string read(const json& j, const LoadContext&) { return j.get<std::string>(); }
    static std::string text(const std::string& v) { return v; }
    static void refs(const std::string&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<Vec3> {
    static std::string name() { return "vector"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static Vec3 read(const json& j, const LoadContext&);
    static std::string text(const Vec3& v);
    static void refs(const Vec3&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<Color> {
    static std::string name() { return "colour"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static Color read(const json& j, const LoadContext&);
    static std::string text(const Color& v);
    static void refs(const Color&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<ObjectRef> {
    static std::string name() { return "object"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static ObjectRef read(const json& j, const LoadContext& ctx);
    static std::string text(const ObjectRef& v);
    static void refs(const ObjectRef& v, std::vector<SceneObject*>& out) { out.push_back(v.get()); }
};

// Checks that the object at the path carries a component accepted by `is`.
std::optional<std::string> check_component_ref(const json& j, const LoadContext& ctx,
                                               const std::string& wanted,
                                               const std::function<bool(const Component&)>& is);
std::shared_ptr<Component> read_component_ref(const json& j, const LoadContext& ctx,
                                              const std::function<bool(const Component&)>& is);
std::string component_ref_text(const Component* c);
std::string type_name_of(std::type_index t);

template <class T>
struct FieldTraits<Ref<T>> {
    static bool is(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
    static std::string name() { return "ref<" + type_name_of(typeid(T)) + ">"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx) {
        return check_component_ref(j, ctx, type_name_of(typeid(T)), &is);
    }
    static Ref<T> read(const json& j, const LoadContext& ctx) {
        return Ref<T>(read_component_ref(j, ctx, &is));
    }
    static std::string text(const Ref<T>& v) { return component_ref_text(v.get()); }
    // Unset entries count too, so a list's Nth reference stays its Nth object.
    static void refs(const Ref<T>& v, std::vector<SceneObject*>& out) {
        auto* c = v.get();
        out.push_back(c ? &c->object() : nullptr);
    }
};

template <>
struct FieldTraits<TemplateRef> {
    static std::string name() { return "template"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static TemplateRef read(const json& j, const LoadContext&);
    static std::string text(const TemplateRef& v) { return v.name; }
    static void refs(const TemplateRef&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<Clip> {
    static std::string name() { return "clip"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static Clip read(const json& j, const LoadContext&);
    static std::string text(const Clip& v) { return v.name; }
    static void refs(const Clip&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<Sprite> {
    static std::string name() { return "sprite"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static Sprite read(const json& j, const LoadContext&);
    static std::string text(const Sprite& v) { return v.name; }
    static void refs(const Sprite&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<MaterialRef> {
    static std::string name() { return "material"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static MaterialRef read(const json& j, const LoadContext& ctx);
    static std::string text(const MaterialRef& v) { return v ? v->name : ""; }
    static void refs(const MaterialRef&, std::vector<SceneObject*>&) {}
};

template <>
struct FieldTraits<Binding> {
    static std::string name() { return "binding"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx);
    static Binding read(const json& j, const LoadContext& ctx);
    static std::string text(const Binding& v);
    static void refs(const Binding& v, std::vector<SceneObject*>& out) {
        out.push_back(v.target.get());
    }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static std::string name() { return "list<" + FieldTraits<E>::name() + ">"; }
    static std::optional<std::string> check(const json& j, const LoadContext& ctx) {
        if (!j.is_array()) return "expected a list, found " + json_excerpt(j);
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (j[i].is_null()) continue;
            if (auto e = FieldTraits<E>::check(j[i], ctx))
                return "entry " + std::to_string(i) + ": " + *e;
        }
        return std::nullopt;
    }
    static std::vector<E> read(const json& j, const LoadContext& ctx) {
        std::vector<E> out;
        for (const auto& e : j) out.push_back(e.is_null() ? E{} : FieldTraits<E>::read(e, ctx));
        return out;
    }
    static std::string text(const std::vector<E>& v) {
        std::string s = "[";
        for (std::size_t i = 0; i < v.size(); ++i)
            s += (i ? ", " : "") + FieldTraits<E>::text(v[i]);
        return s + "]";
    }
    static void refs(const std::vector<E>& v, std::vector<SceneObject*>& out) {
        for (const auto& e : v) FieldTraits<E>::refs(e, out);
    }
};

// --- describing a component ----------------------------------------------------------------

template <class T>
class Schema {
  public:
    explicit Schema(ComponentType& t) : t_(t) {}

    template <class M>
    Schema& field(std::string name, M T::*member) {
        using Tr = FieldTraits<M>;
        FieldInfo f;
        f.name = std::move(name);
        f.type_name = Tr::name();
        f.check = [](const json& j, const LoadContext& ctx) -> std::optional<std::string> {
            if (j.is_null()) return std::nullopt;
            return Tr::check(j, ctx);
        };
        f.assign = [member](Component& c, const json& j, const LoadContext& ctx) {
            T& t = static_cast<T&>(c);
            t.*member = j.is_null() ? M{} : Tr::read(j, ctx);
            // A component that keeps something worked out from its fields is told.
            if constexpr (requires { t.field_assigned(); }) t.field_assigned();
        };
        f.text = [member](const Component& c) {
            return Tr::text(static_cast<const T&>(c).*member);
        };
        f.referenced = [member](const Component& c, std::vector<SceneObject*>& out) {
            Tr::refs(static_cast<const T&>(c).*member, out);
        };
        T fresh;
        f.default_text = Tr::text(fresh.*member);
        t_.fields.push_back(std::move(f));
        return *this;
    }

    Schema& handler(std::string name, void (T::*fn)()) {
        t_.handlers.push_back(
            {std::move(name), ArgKind::None,
             [fn](Component& c, const HandlerArg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Schema& handler(std::string name, void (T::*fn)(int)) {
        return one<int>(std::move(name), ArgKind::Int, fn);
    }
    Schema& handler(std::string name, void (T::*fn)(float)) {
        return one<float>(std::move(name), ArgKind::Float, fn);
    }
    Schema& handler(std::string name, void (T::*fn)(bool)) {
        return one<bool>(std::move(name), ArgKind::Bool, fn);
    }
    Schema& handler(std::string name, void (T::*fn)(std::string)) {
        return one<std::string>(std::move(name), ArgKind::String, fn);
    }
    Schema& handler(std::string name, void (T::*fn)(const std::string&)) {
        return one<std::string>(std::move(name), ArgKind::String, fn);
    }
    Schema& handler(std::string name, void (T::*fn)(ObjectRef)) {
        return one<ObjectRef>(std::move(name), ArgKind::Object, fn);
    }

    // Limits the numbers of the field just described (each coordinate of a vector) to
    // -limit .. limit; the error names the range.
    Schema& within(float limit) {
        FieldInfo& f = t_.fields.back();
        f.check = [check = std::move(f.check), limit](
                      const json& j, const LoadContext& ctx) -> std::optional<std::string> {
            if (auto e = check(j, ctx)) return e;
            return check_within(j, limit);
        };
        return *this;
    }

  private:
    template <class A, class Fn>
    Schema& one(std::string name, ArgKind kind, Fn fn) {
        t_.handlers.push_back({std::move(name), kind, [fn](Component& c, const HandlerArg& a) {
                                   const A* v = std::get_if<A>(&a);
                                   (static_cast<T&>(c).*fn)(v ? *v : A{});
                               }});
        return *this;
    }
    ComponentType& t_;
};

// Whether T (or a class between it and Component) overrides the hook: the member's type
// names the class that declares it last.
template <class Member>
constexpr bool overrides_hook(Member) {
    return !std::is_same_v<Member, void (Component::*)()> &&
           !std::is_same_v<Member, void (Component::*)(const Contact&)>;
}

template <class T>
bool register_component(const char* name) {
    auto t = std::make_unique<ComponentType>();
    t->name = name;
    t->type = typeid(T);
    t->make = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    Schema<T> s(*t);
    if constexpr (requires { T::describe(s); }) T::describe(s);
    t->frame_step = overrides_hook(&T::on_frame);
    t->physics_hooks = (overrides_hook(&T::on_trigger_enter) ? ComponentType::kTriggerEnter : 0) |
                       (overrides_hook(&T::on_trigger_stay) ? ComponentType::kTriggerStay : 0) |
                       (overrides_hook(&T::on_trigger_exit) ? ComponentType::kTriggerExit : 0) |
                       (overrides_hook(&T::on_collision) ? ComponentType::kCollision : 0);
    Registry::instance().add(std::move(t));
    return true;
}

}  // namespace engine

// Registers a component type under its class name. Use once, in the component's .cpp, at
// namespace scope outside any namespace.
#define CURBSIDE_COMPONENT(T)                                    \
    [[maybe_unused]] static const bool curbside_registered_##T = \
        ::engine::register_component<T>(#T);
