/*
 * Runs scenario scripts against a Runtime: text lines that act on the game and check its state.
 * run_file reads a line, split_scenario_line cuts it into tokens, and run_line picks the built-in
 * or added command with the longest matching name and calls it with the remaining words. The
 * outcome is a success, a failed expectation, which is counted and lets the script go on, or an
 * error, which ends the file. Objects are named by paths that resolve turns into live objects.
 * Input commands only queue changes; these reach the game when frame or wait runs frames through
 * run_frames.
 */
#include "engine/Scenario.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <type_traits>

#include "engine/JsonText.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

namespace engine {

namespace {

// The default frame duration. Counting frames for `wait` divides by the double, as 0.02f
// would turn 1 second into 50.000001 frames and so 51.
constexpr double kDefaultDt = 0.02;
constexpr double kTolerance = 1e-4;
// Positions come out of physics steps and transform products; a millimetre is close enough.
constexpr double kPositionTolerance = 1e-3;

// Counts '\r' as blank, so a scenario file with Windows line ends splits into the same words,
// although getline leaves that character at the end of the line.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Escapes the two characters that split_scenario_line unescapes inside quotes, so a name shown in
// a message can be pasted back into a scenario as one word.
std::string quote(std::string_view s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// The separator goes before each word but the first one taken. With from at or past the end the
// result is empty.
std::string join(const std::vector<std::string>& words, std::size_t from, const char* sep) {
    std::string s;
    for (std::size_t i = from; i < words.size(); ++i) s += (i > from ? sep : "") + words[i];
    return s;
}

// True only when the whole word is a 32-bit integer: "12x" stops before the x and "3000000000" is
// out of range. out can be left unset on false, so callers read it only after success.
bool parse_int(std::string_view s, std::int32_t& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Same rules as parse_int, with the finite check on top because from_chars accepts "inf" and
// "nan".
bool parse_float(std::string_view s, double& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool parse_bool(std::string_view s, bool& out) {
    // The comma operator stores the value and then yields true. The result says that the word was
    // understood, not what it said.
    if (s == "true") return out = true, true;
    if (s == "false") return out = false, true;
    return false;
}

// Floats read back from the game carry rounding: equal within 1e-4, relative above 1.
bool close(double a, double b) {
    // For 1000 and 1000.05 the limit is about 0.1, so they are equal; for 0 and 0.05 it is 0.0001,
    // so they are not.
    return std::fabs(a - b) <= kTolerance * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// A number starting at s[i] (a digit, or '-' or '.' before one; never "inf" or "nan",
// which would turn words like "info" into numbers).
bool number_at(std::string_view s, std::size_t i, double& v, std::size_t& next) {
    // The bounds test is in here, so the scan may ask about a position past the end.
    auto digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    std::size_t k = i;
    if (k < s.size() && s[k] == '-') ++k;
    if (k < s.size() && s[k] == '.') ++k;
    if (!digit(k)) return false;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (ec != std::errc()) return false;
    // The position just past the number, so the caller resumes there instead of comparing its
    // digits one by one.
    next = static_cast<std::size_t>(end - s.data());
    return true;
}

// Field texts of numbers, vectors, colours and lists: blanks do not matter and the numbers
// in them compare within the tolerance.
bool texts_match(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::size_t i = 0, j = 0;
    // Two cursors walk the texts in step. For "[1, 2.50]" and "[1.0,2.5]" the brackets and the
    // comma compare as characters, 1 with 1.0 and 2.50 with 2.5 as numbers, and both cursors reach
    // the end together.
    for (;;) {
        while (i < a.size() && blank(a[i])) ++i;
        while (j < b.size() && blank(b[j])) ++j;
        // Equal only when both run out at once: "[1, 2" against "[1, 2]" ends here with false.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        double x, y;
        std::size_t ni, nj;
        // When only one side holds a number at its cursor, the plain character test below decides.
        if (number_at(a, i, x, ni) && number_at(b, j, y, nj)) {
            if (!close(x, y)) return false;
            i = ni;
            j = nj;
            continue;
        }
        if (a[i] != b[j]) return false;
        ++i;
        ++j;
    }
}

// Letters count only in upper case, so "a" is refused. The error text of the key command lists the
// same names and has to follow any change here.
bool is_key_name(std::string_view k) {
    static const char* const named[] = {"Escape", "Space", "Return", "Left", "Right", "Up", "Down"};
    for (const char* n : named)
        if (k == n) return true;
    return k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'));
}

// Compares the registered type name and returns the first match, or null. This is narrower than
// get<T>(), which casts and so also accepts derived types.
Component* component_named(const SceneObject& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->type().name == type) return c.get();
    return nullptr;
}

// A list for error messages; "none" keeps the message readable for a type without fields.
std::string names_of_fields(const ComponentType& t) {
    std::string s;
    for (const auto& f : t.fields) s += (s.empty() ? "" : ", ") + f.name;
    return s.empty() ? "none" : s;
}

std::string names_of_handlers(const ComponentType& t) {
    std::string s;
    for (const auto& h : t.handlers) s += (s.empty() ? "" : ", ") + h.name;
    return s.empty() ? "none" : s;
}

// The live scene as a field's reader sees it when a scenario sets a field: paths may use
// every scenario PATH form.
class LiveContext : public LoadContext {
  public:
    // The runner is held by reference, so a context must not outlive it; set builds one for a
    // single command.
    explicit LiveContext(ScenarioRunner& runner) : runner_(runner) {}
    const std::vector<const ComponentType*>* object_types(std::string_view path) const override {
        std::string why;
        // The reason is dropped, as this interface can only answer with null.
        SceneObject* o = runner_.resolve(path, why);
        if (!o) return nullptr;
        // Refilled on each call, as components may have come or gone since the path was last asked
        // for. An earlier pointer for the same path then shows the new list.
        auto& types = types_[std::string(path)];
        types.clear();
        for (const auto& c : o->components()) types.push_back(&c->type());
        return &types;
    }
    std::shared_ptr<SceneObject> object(std::string_view path) const override {
        std::string why;
        SceneObject* o = runner_.resolve(path, why);
        return o ? o->shared_from_this() : nullptr;
    }
    const Assets& assets() const override { return runner_.runtime().assets(); }

  private:
    ScenarioRunner& runner_;
    // The loader keeps the returned pointers for a while; a map keeps them valid.
    mutable std::map<std::string, std::vector<const ComponentType*>, std::less<>> types_;
};

// What a command tells run_line. Ok adds to the passed count only for expectations, Failed is
// reported and the script goes on, Error is reported and ends the file. The default kind is Ok, so
// an empty Outcome is a success.
struct Outcome {
    enum Kind { Ok, Failed, Error } kind = Ok;
    std::string text;
};
Outcome ok() { return {}; }
Outcome fail(std::string t) { return {Outcome::Failed, std::move(t)}; }
Outcome error(std::string t) { return {Outcome::Error, std::move(t)}; }

// A view of one line's arguments. Both vectors belong to run_line and live only for the call. They
// have equal length, so quoted[i] tells about words[i]. Indexing is not checked: a command relies
// on the argument counts in its table entry.
struct Args {
    const std::vector<std::string>& words;  // after the command's own words
    const std::vector<bool>& quoted;
    std::size_t size() const { return words.size(); }
    const std::string& operator[](std::size_t i) const { return words[i]; }
};

}  // namespace

// The built-in commands. A friend of the runner, for the tapped keys and the file's folder.
struct ScenarioBuiltins {
    using Fn = Outcome (*)(ScenarioRunner&, const Args&);
    // One row of the command table. words is the name that has to match the start of the line,
    // min_args and max_args bound what follows it and are checked before fn runs, and expectation
    // makes a success count as passed.
    struct Entry {
        std::vector<std::string> words;
        std::size_t min_args, max_args;
        const char* usage;
        Fn fn;
        bool expectation;
    };
    static const std::vector<Entry>& table();

    // --- shared steps ---------------------------------------------------------------------

    static Outcome object(ScenarioRunner& r, const std::string& path, SceneObject*& o) {
        // A path that leads nowhere is an Error here, so an action on it stops the scenario. The
        // expectations call resolve themselves and turn the same case into a failure.
        std::string why;
        o = r.resolve(path, why);
        return o ? ok() : error(why);
    }

    // "Type.member" into a registered type and the member name; unknown types are mistakes in
    // the scenario, not failures of the game.
    static Outcome member(const std::string& written, const ComponentType*& type,
                          std::string& name) {
        // Only the first dot splits: "Door.open" gives the type Door and the name open. "Door",
        // ".open" and "Door." are refused, since a side or the dot itself is absent.
        auto dot = written.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == written.size())
            return error("expected COMPONENT.NAME, found " + quote(written));
        type = Registry::instance().find(std::string_view(written).substr(0, dot));
        if (!type) return error("no component type " + quote(written.substr(0, dot)));
        name = written.substr(dot + 1);
        return ok();
    }

    // Needs no object, only the registered type, so expect field can tell a misspelt name, which
    // is an error, from a missing object, which is a failure.
    static Outcome field_of(const std::string& written, const ComponentType*& type,
                            const FieldInfo*& f) {
        std::string name;
        if (auto o = member(written, type, name); o.kind != Outcome::Ok) return o;
        f = type->field(name);
        if (!f)
            return error(type->name + " has no field " + quote(name) +
                         " (fields: " + names_of_fields(*type) + ")");
        return ok();
    }

    // what names the argument in the message, as in "the frame count must be an integer". v is
    // usable only when the result is Ok.
    static Outcome int_arg(const std::string& s, const char* what, std::int32_t& v) {
        return parse_int(s, v)
                   ? ok()
                   : error(std::string(what) + " must be an integer, found " + quote(s));
    }

    static Outcome float_arg(const std::string& s, const char* what, double& v) {
        return parse_float(s, v)
                   ? ok()
                   : error(std::string(what) + " must be a number, found " + quote(s));
    }

    static Outcome bool_arg(const std::string& s, bool& v) {
        return parse_bool(s, v) ? ok() : error("expected true or false, found " + quote(s));
    }

    // get casts, so a component derived from Collider will do. The first one on the object is
    // taken, and children are not searched.
    static Outcome collider(ScenarioRunner& r, const std::string& path, Collider*& c) {
        SceneObject* o;
        if (auto e = object(r, path, o); e.kind != Outcome::Ok) return e;
        c = o->get<Collider>();
        return c ? ok() : error(quote(path) + " has no collider");
    }

    // --- actions ---------------------------------------------------------------------------

    static Outcome scene(ScenarioRunner& r, const Args& a) {
        // The ending picks the route: "yard.json" is a file, loaded under the scene name "yard",
        // and a word without that ending is a scene name for the runtime. Both routes load at once
        // instead of at the end of a frame, so the next line already sees the new scene.
        const std::string& s = a[0];
        std::string errors;
        bool loaded;
        if (s.size() > 5 && s.ends_with(".json")) {
            std::filesystem::path p(s);
            // A relative file is looked up beside the scenario, not in the current directory: from
            // tests/door.txt, yard.json means tests/yard.json.
            if (p.is_relative()) p = std::filesystem::path(r.file_).parent_path() / p;
            loaded = r.runtime().load_scene_file_now(p.string(), p.stem().string(), errors);
        } else {
            loaded = r.runtime().load_scene_now(s, errors);
        }
        while (!errors.empty() && blank(errors.back())) errors.pop_back();
        if (loaded) return ok();
        // The loader's errors can span several lines and go below the message; their trailing
        // blanks were taken off above so that the report ends with a single line break.
        return error("scene " + quote(s) + " did not load" +
                     (errors.empty() ? "" : ":\n" + errors));
    }

    static Outcome store_clear(ScenarioRunner& r, const Args&) {
        r.runtime().store().delete_all();
        return ok();
    }

    static Outcome store_set(ScenarioRunner& r, const Args& a) {
        // The value is parsed before a setter is called, so a bad one leaves the store as it was.
        // A string takes the word as it is, quoted or not.
        Store& st = r.runtime().store();
        if (a[0] == "int") {
            std::int32_t v;
            if (auto e = int_arg(a[2], "the value", v); e.kind != Outcome::Ok) return e;
            st.set_int(a[1], v);
        } else if (a[0] == "float") {
            double v;
            if (auto e = float_arg(a[2], "the value", v); e.kind != Outcome::Ok) return e;
            st.set_float(a[1], static_cast<float>(v));
        } else if (a[0] == "string") {
            st.set_string(a[1], a[2]);
        } else {
            return error("expected int, float or string, found " + quote(a[0]));
        }
        return ok();
    }

    static Outcome store_delete(ScenarioRunner& r, const Args& a) {
        r.runtime().store().delete_key(a[0]);
        return ok();
    }

    static Outcome frame(ScenarioRunner& r, const Args& a) {
        // Without arguments one frame of 0.02 seconds runs; "frame 5 0.1" runs five of 0.1. Both
        // arguments are checked before the first frame. A count of 0 is allowed and runs nothing,
        // so queued input stays queued.
        std::int32_t n = 1;
        double dt = kDefaultDt;
        if (a.size() > 0) {
            if (auto e = int_arg(a[0], "the frame count", n); e.kind != Outcome::Ok) return e;
            if (n < 0) return error("the frame count must not be negative");
        }
        if (a.size() > 1) {
            if (auto e = float_arg(a[1], "the frame duration", dt); e.kind != Outcome::Ok) return e;
            if (dt < 0) return error("the frame duration must not be negative");
        }
        r.run_frames(n, static_cast<float>(dt));
        return ok();
    }

    static Outcome wait(ScenarioRunner& r, const Args& a) {
        // Rounds up to whole default frames: 0.03 seconds are 1.5 frames and run as 2, and 0
        // seconds run none.
        double s;
        if (auto e = float_arg(a[0], "the time", s); e.kind != Outcome::Ok) return e;
        if (s < 0) return error("the time must not be negative");
        // The small margin keeps 1 second at 50 frames despite the rounding of s / 0.02.
        const double frames = std::ceil(s / kDefaultDt - 1e-6);
        constexpr auto kMostFrames = std::numeric_limits<std::int32_t>::max();
        // Tested as a double, before the cast, because converting a value too large for int is
        // undefined.
        if (frames > kMostFrames)
            return error("the time must be at most " +
                         std::to_string(static_cast<long long>(kMostFrames * kDefaultDt)) +
                         " seconds (" + std::to_string(kMostFrames) + " frames), found " +
                         quote(a[0]));
        int n = static_cast<int>(frames);
        r.run_frames(std::max(n, 0), static_cast<float>(kDefaultDt));
        return ok();
    }

    // Nothing reaches the game until the next frame. For tap only the press is queued now; the
    // release waits in tap_ups_ until run_frames has run a frame, so the game does not get both
    // changes in the same one.
    static Outcome key(ScenarioRunner& r, const Args& a) {
        if (!is_key_name(a[0]))
            return error("no key " + quote(a[0]) +
                         " (keys: Escape, Space, Return, Left, Right, Up, Down, A-Z, 0-9)");
        Input& in = r.runtime().input();
        if (a[1] == "down") {
            in.queue_down(a[0]);
        } else if (a[1] == "up") {
            in.queue_up(a[0]);
        } else if (a[1] == "tap") {
            in.queue_down(a[0]);
            r.tap_ups_.push_back(a[0]);
        } else {
            return error("expected down, up or tap, found " + quote(a[1]));
        }
        return ok();
    }

    // "left", "right", "middle" as the mouse's buttons are named in the input.
    static Outcome mouse_button(const std::string& word, std::string& button) {
        // The script's words are lower case, unlike its key names, and are translated here to the
        // names the input uses.
        if (word == "left")
            button = "Left";
        else if (word == "right")
            button = "Right";
        else if (word == "middle")
            button = "Middle";
        else
            return error("no mouse button " + quote(word) + " (buttons: left, right, middle)");
        return ok();
    }

    // Both coordinates are read before the move is queued, so a bad Y leaves the mouse where it
    // was.
    static Outcome mouse_move(ScenarioRunner& r, const Args& a) {
        double x, y;
        if (auto e = float_arg(a[0], "X", x); e.kind != Outcome::Ok) return e;
        if (auto e = float_arg(a[1], "Y", y); e.kind != Outcome::Ok) return e;
        r.runtime().input().queue_mouse_move(static_cast<float>(x), static_cast<float>(y));
        return ok();
    }

    // Sets up no release, in contrast to mouse click; the script has to send mouse release itself.
    static Outcome mouse_press(ScenarioRunner& r, const Args& a) {
        std::string b;
        if (auto e = mouse_button(a[0], b); e.kind != Outcome::Ok) return e;
        r.runtime().input().queue_mouse_down(b);
        return ok();
    }

    static Outcome mouse_release(ScenarioRunner& r, const Args& a) {
        std::string b;
        if (auto e = mouse_button(a[0], b); e.kind != Outcome::Ok) return e;
        r.runtime().input().queue_mouse_up(b);
        return ok();
    }

    // The mouse's counterpart of a key tap: the press is queued now, and the release is noted in
    // mouse_ups_ for run_frames to queue after the next frame.
    static Outcome mouse_click(ScenarioRunner& r, const Args& a) {
        std::string b;
        if (auto e = mouse_button(a[0], b); e.kind != Outcome::Ok) return e;
        r.runtime().input().queue_mouse_down(b);
        r.mouse_ups_.push_back(b);
        return ok();
    }

    // The number of notches may be negative or a fraction; it only has to be finite.
    static Outcome mouse_wheel(ScenarioRunner& r, const Args& a) {
        double n;
        if (auto e = float_arg(a[0], "the notches", n); e.kind != Outcome::Ok) return e;
        r.runtime().input().queue_wheel(static_cast<float>(n));
        return ok();
    }

    static Outcome mouse_screen(ScenarioRunner& r, const Args& a) {
        double w, h;
        if (auto e = float_arg(a[0], "the width", w); e.kind != Outcome::Ok) return e;
        if (auto e = float_arg(a[1], "the height", h); e.kind != Outcome::Ok) return e;
        // One lower bound on each side refuses zero and negative sizes together, before anything
        // is queued.
        if (w < 1 || h < 1) return error("the screen must be at least 1 x 1");
        r.runtime().input().queue_screen(static_cast<float>(w), static_cast<float>(h));
        return ok();
    }

    // The checks go from the outside in: the object, the written COMPONENT.HANDLER, the component
    // on that object, the number of arguments and then the argument's type. The handler is called
    // directly and at once, without asking here whether the object is active.
    static Outcome press(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        const ComponentType* type;
        std::string name;
        if (auto e = member(a[1], type, name); e.kind != Outcome::Ok) return e;
        const HandlerInfo* h = type->handler(name);
        if (!h)
            return error(type->name + " has no handler " + quote(name) +
                         " (handlers: " + names_of_handlers(*type) + ")");
        Component* c = component_named(*o, type->name);
        if (!c) return error(quote(a[0]) + " has no " + type->name);
        // The table allows two or three words for press as a whole; whether the third belongs is
        // known only from the handler's kind.
        if (h->arg == ArgKind::None && a.size() > 2) return error(a[1] + " takes no argument");
        if (h->arg != ArgKind::None && a.size() < 3)
            return error(a[1] + " takes one " + std::string(arg_kind_name(h->arg)) + " argument");
        HandlerArg arg;
        if (auto e = handler_arg(r, h->arg, a.size() > 2 ? a[2] : "", arg); e.kind != Outcome::Ok)
            return e;
        // A handler may bring about the removal of its own component; this handle keeps the
        // component alive until the call has returned.
        auto keep = c->shared_from_this();
        h->call(*c, arg);
        return ok();
    }

    // Turns the written word into the kind of value the handler declares. arg is set only on
    // success, and None leaves it as it came. Object goes through resolve, so @ and # paths work
    // as arguments too.
    static Outcome handler_arg(ScenarioRunner& r, ArgKind kind, const std::string& s,
                               HandlerArg& arg) {
        switch (kind) {
            case ArgKind::None:
                return ok();
            case ArgKind::Int: {
                std::int32_t v;
                if (auto e = int_arg(s, "the argument", v); e.kind != Outcome::Ok) return e;
                arg = static_cast<int>(v);
                return ok();
            }
            case ArgKind::Float: {
                double v;
                if (auto e = float_arg(s, "the argument", v); e.kind != Outcome::Ok) return e;
                arg = static_cast<float>(v);
                return ok();
            }
            case ArgKind::Bool: {
                bool v;
                if (auto e = bool_arg(s, v); e.kind != Outcome::Ok) return e;
                arg = v;
                return ok();
            }
            case ArgKind::String:
                arg = s;
                return ok();
            case ArgKind::Object: {
                SceneObject* o;
                if (auto e = object(r, s, o); e.kind != Outcome::Ok) return e;
                arg = ObjectRef(o);
                return ok();
            }
        }
        return ok();
    }

    // No test of interactable or of activity is made here, in contrast to slide; what follows is
    // up to Button::click.
    static Outcome click(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        Button* b = o->get<Button>();
        if (!b) return error(quote(a[0]) + " has no Button");
        b->click();
        return ok();
    }

    static Outcome slide(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        Slider* s = o->get<Slider>();
        if (!s) return error(quote(a[0]) + " has no Slider");
        double v;
        if (auto e = float_arg(a[1], "the value", v); e.kind != Outcome::Ok) return e;
        // A slider that is not interactable, or not active and enabled, is left alone and the
        // command still succeeds. The number was parsed before this, so a bad one is an error even
        // then.
        if (s->interactable && s->is_active_and_enabled()) s->set_value(static_cast<float>(v));
        return ok();
    }

    static Outcome choose(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        Dropdown* d = o->get<Dropdown>();
        if (!d) return error(quote(a[0]) + " has no Dropdown");
        std::int32_t v;
        if (auto e = int_arg(a[1], "the option", v); e.kind != Outcome::Ok) return e;
        // Valid options are 0 to size - 1: with three options, 3 is an error. This comes before
        // the activity test, so a wrong index is reported on an inactive dropdown too.
        if (v < 0 || static_cast<std::size_t>(v) >= d->options.size())
            return error(quote(a[0]) + " has " + std::to_string(d->options.size()) +
                         " options, no option " + a[1]);
        // An inactive or disabled dropdown ignores the choice without an error.
        if (d->is_active_and_enabled()) d->set_value(v);
        return ok();
    }

    // The value a `set` line gives: a quoted word is a string; anything else is JSON when it
    // reads as JSON (numbers, true, [1, 2], null) and a string otherwise.
    static json set_value_json(const std::string& s, bool quoted) {
        // Quoting lets a script force text: "42" in quotes stays a string, while a bare 42 becomes
        // a number.
        if (quoted) return json(s);
        json j;
        std::string not_json;
        // The parse error is dropped, as a bare word that is not JSON, such as Door, is an
        // ordinary string here.
        return parse_json_text(s, j, not_json) ? j : json(s);
    }

    // The value is checked against the field before it is assigned, so a refused value changes
    // nothing. The same context serves both steps and resolves object paths in the value against
    // the live scene.
    static Outcome set(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        const ComponentType* type;
        const FieldInfo* f;
        if (auto e = field_of(a[1], type, f); e.kind != Outcome::Ok) return e;
        Component* c = component_named(*o, type->name);
        if (!c) return error(quote(a[0]) + " has no " + type->name);
        const std::string& text = a[2];
        LiveContext ctx(r);
        json v = set_value_json(text, a.quoted[2]);
        auto problem = f->check(v, ctx);
        // A bare word for a text field (set ... Text.text 42) means the text "42".
        if (problem && !v.is_string() && !f->check(json(text), ctx)) {
            v = json(text);
            problem.reset();
        }
        // The message comes from checking the first reading of the value, not from the retry as
        // text.
        if (problem) return error(a[1] + ": " + *problem);
        f->assign(*c, v, ctx);
        return ok();
    }

    static Outcome activate(ScenarioRunner& r, const Args& a) { return set_active(r, a[0], true); }
    static Outcome deactivate(ScenarioRunner& r, const Args& a) {
        return set_active(r, a[0], false);
    }
    // The shared body of activate and deactivate, which differ only in the flag they pass.
    static Outcome set_active(ScenarioRunner& r, const std::string& path, bool on) {
        SceneObject* o;
        if (auto e = object(r, path, o); e.kind != Outcome::Ok) return e;
        o->set_active(on);
        return ok();
    }

    static Outcome move(ScenarioRunner& r, const Args& a) {
        SceneObject* o;
        if (auto e = object(r, a[0], o); e.kind != Outcome::Ok) return e;
        // All three coordinates have to parse before the object is moved, so a bad Z does not
        // leave it changed on two axes.
        double x, y, z;
        if (auto e = float_arg(a[1], "X", x); e.kind != Outcome::Ok) return e;
        if (auto e = float_arg(a[2], "Y", y); e.kind != Outcome::Ok) return e;
        if (auto e = float_arg(a[3], "Z", z); e.kind != Outcome::Ok) return e;
        o->set_position({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        return ok();
    }

    static Outcome contact(ScenarioRunner& r, const Args& a) {
        // Raises the trigger event by hand: nothing here looks whether the colliders touch, and no
        // physics step is run. The phase word is checked first, so the last branch below can only
        // mean exit.
        Collider *x, *y;
        if (a[0] != "enter" && a[0] != "stay" && a[0] != "exit")
            return error("expected enter, stay or exit, found " + quote(a[0]));
        if (auto e = collider(r, a[1], x); e.kind != Outcome::Ok) return e;
        if (auto e = collider(r, a[2], y); e.kind != Outcome::Ok) return e;
        Physics& p = r.runtime().physics();
        if (a[0] == "enter")
            p.raise_trigger_enter(*x, *y);
        else if (a[0] == "stay")
            p.raise_trigger_stay(*x, *y);
        else
            p.raise_trigger_exit(*x, *y);
        return ok();
    }

    // Like contact, but for a collision: it is raised at once, with no test for overlap here and
    // no frame run.
    static Outcome collide(ScenarioRunner& r, const Args& a) {
        Collider *x, *y;
        if (auto e = collider(r, a[0], x); e.kind != Outcome::Ok) return e;
        if (auto e = collider(r, a[1], y); e.kind != Outcome::Ok) return e;
        r.runtime().physics().raise_collision(*x, *y);
        return ok();
    }

    // Lets later expect log and expect nolog lines count only what is logged after this point.
    static Outcome log_clear(ScenarioRunner& r, const Args&) {
        r.runtime().log().clear();
        return ok();
    }

    static Outcome echo(ScenarioRunner& r, const Args& a) {
        // The words are joined by single blanks, so wider spacing survives only inside quotes or
        // brackets.
        r.out() << join(a.words, 0, " ") << '\n';
        return ok();
    }

    // --- expectations ----------------------------------------------------------------------

    template <class T>
    static bool compare(const T& x, const std::string& op, const T& y) {
        // For floats only == and != get the tolerance; the orderings compare exactly. expect_store
        // has checked op, so what remains at the end of this function is >=.
        if constexpr (std::is_floating_point_v<T>) {
            if (op == "==") return close(x, y);
            if (op == "!=") return !close(x, y);
        }
        if (op == "==") return x == y;
        if (op == "!=") return x != y;
        if (op == "<") return x < y;
        if (op == "<=") return x <= y;
        if (op == ">") return x > y;
        return x >= y;
    }

    // Why a key reads as 0, 0.0 or "" although the scenario may think it holds something.
    static std::string store_note(const Store& st, const std::string& key, std::size_t wanted) {
        // Indexed by the stored variant's alternative: 0 int, 1 float, 2 string. expect_store
        // passes wanted in the same numbering, so a change to the order of the types has to reach
        // both.
        static const char* const kinds[] = {"an int", "a float", "a string"};
        auto it = st.entries().find(key);
        if (it == st.entries().end()) return " (not set)";
        if (it->second.index() != wanted)
            return std::string(" (it holds ") + kinds[it->second.index()] + ")";
        return "";
    }

    // Compares what the typed getter returns, so a missing key or one of another type does not
    // fail the line by itself; store_note then adds the cause to a failure. expect absent is the
    // test for a missing key.
    static Outcome expect_store(ScenarioRunner& r, const Args& a) {
        const std::string &type = a[0], &key = a[1], &op = a[2], &value = a[3];
        static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
        // A bad operator has to be stopped here, as compare would treat an unknown one as >=.
        if (std::find(std::begin(ops), std::end(ops), op) == std::end(ops))
            return error("expected one of == != < <= > >=, found " + quote(op));
        const Store& st = r.runtime().store();
        std::string wanted = "expected store " + type + " " + quote(key) + " " + op + " ";
        if (type == "int") {
            std::int32_t v;
            if (auto e = int_arg(value, "the value", v); e.kind != Outcome::Ok) return e;
            std::int32_t found = st.get_int(key);
            if (compare(found, op, v)) return ok();
            return fail(wanted + value + ", found " + std::to_string(found) +
                        store_note(st, key, 0));
        }
        if (type == "float") {
            double v;
            if (auto e = float_arg(value, "the value", v); e.kind != Outcome::Ok) return e;
            float found = st.get_float(key);
            // The stored float is widened so that both sides are doubles. 0.1f against a written
            // 0.1 differs by about 1.5e-9, far inside the tolerance of ==.
            if (compare(static_cast<double>(found), op, v)) return ok();
            return fail(wanted + value + ", found " + number_text(found) + store_note(st, key, 1));
        }
        if (type == "string") {
            std::string found = st.get_string(key);
            // Strings are ordered character by character, so "10" is less than "9".
            if (compare(found, op, value)) return ok();
            return fail(wanted + quote(value) + ", found " + quote(found) + store_note(st, key, 2));
        }
        return error("expected int, float or string, found " + quote(type));
    }

    static Outcome expect_absent(ScenarioRunner& r, const Args& a) {
        const Store& st = r.runtime().store();
        // Looks in the entries rather than through a getter, which returns a value whether or not
        // the key is there.
        auto it = st.entries().find(a[0]);
        if (it == st.entries().end()) return ok();
        std::string found;
        if (auto* i = std::get_if<std::int32_t>(&it->second))
            found = "int " + std::to_string(*i);
        else if (auto* f = std::get_if<float>(&it->second))
            found = "float " + number_text(*f);
        else
            found = "string " + quote(std::get<std::string>(it->second));
        return fail("expected store key " + quote(a[0]) + " absent, found " + found);
    }

    // Judges the object by the whole hierarchy, not by its own flag alone. An object that is not
    // found is a failure even when inactive was wanted.
    static Outcome expect_active(ScenarioRunner& r, const Args& a) {
        bool want;
        if (auto e = bool_arg(a[1], want); e.kind != Outcome::Ok) return e;
        std::string expected =
            "expected " + quote(a[0]) + (want ? " active" : " inactive") + ", found ";
        std::string why;
        SceneObject* o = r.resolve(a[0], why);
        if (!o) return fail(expected + why);
        if (o->active_in_hierarchy() == want) return ok();
        // The object's own flag is on, so a parent must be what holds it inactive, and the message
        // says so.
        if (want && o->active_self())
            return fail(expected + "it inactive under an inactive parent");
        return fail(expected + (want ? "it inactive" : "it active"));
    }

    // Reads the flag of the first control found in the order Button, Slider, InputField, Toggle;
    // an object with a Button and a Toggle is judged by the Button. Whether the object is active
    // plays no part.
    static Outcome expect_interactable(ScenarioRunner& r, const Args& a) {
        bool want;
        if (auto e = bool_arg(a[1], want); e.kind != Outcome::Ok) return e;
        std::string expected =
            "expected " + quote(a[0]) + (want ? " interactable" : " not interactable") + ", found ";
        std::string why;
        SceneObject* o = r.resolve(a[0], why);
        if (!o) return fail(expected + why);
        const bool* flag = nullptr;
        if (auto* b = o->get<Button>())
            flag = &b->interactable;
        else if (auto* s = o->get<Slider>())
            flag = &s->interactable;
        else if (auto* f = o->get<InputField>())
            flag = &f->interactable;
        else if (auto* t = o->get<Toggle>())
            flag = &t->interactable;
        if (!flag) return fail(expected + "no Button, Slider, InputField or Toggle there");
        if (*flag == want) return ok();
        return fail(expected + (*flag ? "it interactable" : "it not interactable"));
    }

    // An exact comparison with the first found of Text, TextMesh and InputField. Only the object
    // itself is searched, so text on a child needs the child's path.
    static Outcome expect_text(ScenarioRunner& r, const Args& a) {
        std::string expected = "expected text " + quote(a[1]) + " on " + quote(a[0]) + ", found ";
        std::string why;
        SceneObject* o = r.resolve(a[0], why);
        if (!o) return fail(expected + why);
        const std::string* text = nullptr;
        if (auto* t = o->get<Text>())
            text = &t->text;
        else if (auto* m = o->get<TextMesh>())
            text = &m->text;
        else if (auto* f = o->get<InputField>())
            text = &f->text;
        if (!text) return fail(expected + "no Text, TextMesh or InputField there");
        if (*text == a[1]) return ok();
        return fail(expected + quote(*text));
    }

    // The field is looked up before the object, so a wrong name is an error that stops the
    // scenario, while a missing object or component is a failure and the script goes on.
    static Outcome expect_field(ScenarioRunner& r, const Args& a) {
        const ComponentType* type;
        const FieldInfo* f;
        if (auto e = field_of(a[1], type, f); e.kind != Outcome::Ok) return e;
        const std::string& value = a[2];
        std::string expected =
            "expected " + a[1] + " of " + quote(a[0]) + " = " + value + ", found ";
        std::string why;
        SceneObject* o = r.resolve(a[0], why);
        if (!o) return fail(expected + why);
        Component* c = component_named(*o, type->name);
        if (!c) return fail(expected + "no " + type->name + " there");
        std::string found = f->text(*c);
        // Text fields are compared to the letter, since blanks and digits matter in them: "1.0" is
        // not "1" there, while a number field accepts the pair.
        bool textual = f->type_name.find("string") != std::string::npos;
        if (textual ? found == value : texts_match(found, value)) return ok();
        return fail(expected + found);
    }

    // Counts lines, not occurrences: a line that contains part twice adds one. Upper and lower
    // case differ.
    static std::size_t log_count(ScenarioRunner& r, const std::string& part) {
        const auto& lines = r.runtime().log().lines();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(),
            [&](const LogLine& l) { return l.text.find(part) != std::string::npos; }));
    }

    static Outcome expect_log(ScenarioRunner& r, const Args& a) {
        std::size_t n = log_count(r, a[0]);
        // One argument asks for at least one matching line, three ask for an exact number. Two
        // arguments pass the table's bounds and are refused below.
        if (a.size() == 1) {
            if (n > 0) return ok();
            return fail("expected a log line containing " + quote(a[0]) + ", found none");
        }
        if (a.size() != 3 || a[1] != "count")
            return error("usage: expect log \"SUBSTRING\" [count N]");
        std::int32_t want;
        if (auto e = int_arg(a[2], "the count", want); e.kind != Outcome::Ok) return e;
        if (want < 0) return error("the count must not be negative");
        if (n == static_cast<std::size_t>(want)) return ok();
        return fail("expected " + a[2] + " log lines containing " + quote(a[0]) + ", found " +
                    std::to_string(n));
    }

    static Outcome expect_nolog(ScenarioRunner& r, const Args& a) {
        // Looks through all the lines the log holds, so lines from earlier steps count unless log
        // clear ran in between.
        std::size_t n = log_count(r, a[0]);
        if (n == 0) return ok();
        return fail("expected no log line containing " + quote(a[0]) + ", found " +
                    std::to_string(n));
    }

    static Outcome expect_position(ScenarioRunner& r, const Args& a) {
        // Each axis is compared on its own, not the distance: an object off by 0.0009 on all three
        // axes still passes.
        double want[3];
        for (int i = 0; i < 3; ++i)
            if (auto e = float_arg(a[1 + i], "a coordinate", want[i]); e.kind != Outcome::Ok)
                return e;
        std::string expected =
            "expected " + quote(a[0]) + " at [" + a[1] + ", " + a[2] + ", " + a[3] + "], found ";
        std::string why;
        SceneObject* o = r.resolve(a[0], why);
        if (!o) return fail(expected + why);
        Vec3 p = o->position();
        const double found[3] = {p.x, p.y, p.z};
        bool near = true;
        // A coordinate that is NaN compares false and so fails the expectation.
        for (int i = 0; i < 3; ++i)
            near = near && std::fabs(found[i] - want[i]) <= kPositionTolerance;
        if (near) return ok();
        return fail(expected + FieldTraits<Vec3>::text(p));
    }

    static Outcome expect_scene(ScenarioRunner& r, const Args& a) {
        // A load the game asks for takes effect at the end of a frame, so a frame has to run
        // before the new name shows here.
        const std::string& active = r.runtime().active_scene();
        if (active == a[0]) return ok();
        return fail("expected scene " + quote(a[0]) + ", found " + quote(active));
    }

    static Outcome expect_timescale(ScenarioRunner& r, const Args& a) {
        double v;
        if (auto e = float_arg(a[0], "the time scale", v); e.kind != Outcome::Ok) return e;
        float found = r.runtime().time().time_scale;
        if (close(found, v)) return ok();
        return fail("expected time scale " + a[0] + ", found " + number_text(found));
    }
};

const std::vector<ScenarioBuiltins::Entry>& ScenarioBuiltins::table() {
    using B = ScenarioBuiltins;
    // Stands for no upper limit on the arguments, as echo takes whatever follows.
    constexpr std::size_t any = std::numeric_limits<std::size_t>::max();
    // Built once, on the first call, and not changed afterwards, so the pointers run_line takes
    // into it stay good. The least number of arguments must cover the indexes a function reads
    // without looking at the size, as Args does not check them.
    static const std::vector<Entry> entries = {
        {{"scene"}, 1, 1, "scene NAME|FILE.json", &B::scene, false},
        {{"store", "clear"}, 0, 0, "store clear", &B::store_clear, false},
        {{"store", "set"}, 3, 3, "store set int|float|string KEY VALUE", &B::store_set, false},
        {{"store", "delete"}, 1, 1, "store delete KEY", &B::store_delete, false},
        {{"frame"}, 0, 2, "frame [N] [DT]", &B::frame, false},
        {{"wait"}, 1, 1, "wait SECONDS", &B::wait, false},
        {{"key"}, 2, 2, "key NAME down|up|tap", &B::key, false},
        {{"mouse", "move"}, 2, 2, "mouse move X Y", &B::mouse_move, false},
        {{"mouse", "press"}, 1, 1, "mouse press left|right|middle", &B::mouse_press, false},
        {{"mouse", "release"}, 1, 1, "mouse release left|right|middle", &B::mouse_release, false},
        {{"mouse", "click"}, 1, 1, "mouse click left|right|middle", &B::mouse_click, false},
        {{"mouse", "wheel"}, 1, 1, "mouse wheel NOTCHES", &B::mouse_wheel, false},
        {{"mouse", "screen"}, 2, 2, "mouse screen WIDTH HEIGHT", &B::mouse_screen, false},
        {{"press"}, 2, 3, "press PATH COMPONENT.HANDLER [ARG]", &B::press, false},
        {{"click"}, 1, 1, "click PATH", &B::click, false},
        {{"slide"}, 2, 2, "slide PATH VALUE", &B::slide, false},
        {{"choose"}, 2, 2, "choose PATH INDEX", &B::choose, false},
        {{"set"}, 3, 3, "set PATH COMPONENT.FIELD VALUE", &B::set, false},
        {{"activate"}, 1, 1, "activate PATH", &B::activate, false},
        {{"deactivate"}, 1, 1, "deactivate PATH", &B::deactivate, false},
        {{"move"}, 4, 4, "move PATH X Y Z", &B::move, false},
        {{"contact"}, 3, 3, "contact enter|stay|exit PATH_A PATH_B", &B::contact, false},
        {{"collide"}, 2, 2, "collide PATH_A PATH_B", &B::collide, false},
        {{"log", "clear"}, 0, 0, "log clear", &B::log_clear, false},
        {{"echo"}, 0, any, "echo TEXT...", &B::echo, false},
        {{"expect", "store"},
         4,
         4,
         "expect store int|float|string KEY OP VALUE",
         &B::expect_store,
         true},
        {{"expect", "absent"}, 1, 1, "expect absent KEY", &B::expect_absent, true},
        {{"expect", "active"}, 2, 2, "expect active PATH true|false", &B::expect_active, true},
        {{"expect", "interactable"},
         2,
         2,
         "expect interactable PATH true|false",
         &B::expect_interactable,
         true},
        {{"expect", "text"}, 2, 2, "expect text PATH \"STRING\"", &B::expect_text, true},
        {{"expect", "field"},
         3,
         3,
         "expect field PATH COMPONENT.FIELD VALUE",
         &B::expect_field,
         true},
        {{"expect", "log"}, 1, 3, "expect log \"SUBSTRING\" [count N]", &B::expect_log, true},
        {{"expect", "nolog"}, 1, 1, "expect nolog \"SUBSTRING\"", &B::expect_nolog, true},
        {{"expect", "position"}, 4, 4, "expect position PATH X Y Z", &B::expect_position, true},
        {{"expect", "scene"}, 1, 1, "expect scene NAME", &B::expect_scene, true},
        {{"expect", "timescale"}, 1, 1, "expect timescale VALUE", &B::expect_timescale, true},
    };
    return entries;
}

// --- the runner --------------------------------------------------------------------------

ScenarioRunner::ScenarioRunner(Runtime& rt, std::ostream& out) : rt_(rt), out_(out) {}

// The name is split like a scenario line, so "expect ads" becomes two words to match. A name that
// does not split or has no words registers nothing.
void ScenarioRunner::add_command(std::string name, Command cmd, bool expectation) {
    std::vector<std::string> words;
    std::string why;
    if (!split_scenario_line(name, words, why) || words.empty()) return;
    extensions_.push_back({std::move(words), std::move(cmd), expectation});
}

// Runs the frames one by one and does the work that belongs between them: the releases of taps and
// clicks, then the hooks. With n at 0 waiting releases stay where they are. Those queued after the
// last frame reach the game in the first frame of the next call.
void ScenarioRunner::run_frames(int n, float dt) {
    for (int i = 0; i < n; ++i) {
        rt_.run_frame(dt);
        // A tap's key went down in this frame; it goes up in the next.
        for (auto& k : tap_ups_) rt_.input().queue_up(std::move(k));
        // Emptied so that each release is queued once; the strings in it were moved from.
        tap_ups_.clear();
        for (auto& b : mouse_ups_) rt_.input().queue_mouse_up(std::move(b));
        mouse_ups_.clear();
        // Hooks come after the frame and its releases, and each gets the frame's unscaled
        // duration.
        for (auto& hook : frame_hooks_) hook(dt);
    }
}

// Adds to failed_ just as report_error does. The "error:" mark in the output and the value
// run_line returns tell the two apart.
void ScenarioRunner::report_failure(const std::string& text) {
    ++failed_;
    out_ << file_ << ':' << line_ << ": " << text << '\n';
}

void ScenarioRunner::report_error(const std::string& text) {
    ++failed_;
    out_ << file_ << ':' << line_ << ": error: " << text << '\n';
}

bool ScenarioRunner::run_file(const std::string& path) {
    // failed_ runs on over several files, so the result compares it with the count at the start:
    // after 2 earlier failures this file passes if the count is still 2.
    const int failed_before = failed_;
    file_ = path;
    line_ = 0;
    // A tap at the end of an earlier file may still have its release waiting, and it must not
    // reach this one.
    tap_ups_.clear();
    mouse_ups_.clear();
    std::error_code status;
    // On Linux a folder can be opened as a stream and then yields no lines, which would pass as an
    // empty scenario.
    if (std::filesystem::is_directory(path, status)) {
        ++failed_;
        out_ << path << ": error: is a folder, expected a scenario file\n";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        ++failed_;
        out_ << path << ": error: cannot open the scenario file\n";
        return false;
    }
    std::string text;
    std::vector<std::string> tokens;
    std::vector<bool> quoted;
    while (std::getline(in, text)) {
        // Counted before splitting, so empty and comment lines count too and the numbers in
        // messages match an editor's.
        ++line_;
        std::string why;
        // A line that cannot be split ends the file, just as an error from a command does below.
        if (!split_scenario_line(text, tokens, quoted, why)) {
            report_error(why);
            break;
        }
        if (tokens.empty()) continue;
        if (!run_line(tokens, quoted)) break;
    }
    return failed_ == failed_before;
}

bool ScenarioRunner::run_line(const std::vector<std::string>& tokens,
                              const std::vector<bool>& quoted) {
    // The length is tested first, as std::equal reads as many tokens as the name has words.
    auto starts_with = [&](const std::vector<std::string>& words) {
        if (words.size() > tokens.size()) return false;
        return std::equal(words.begin(), words.end(), tokens.begin());
    };
    // The longest matching name wins, so "expect ads" from a test double and the built-in
    // "expect store" live side by side; at equal length an extension shadows a built-in.
    const Extension* ext = nullptr;
    // The strict > keeps the first added of two extensions that match at the same length.
    for (const auto& e : extensions_)
        if (starts_with(e.words) && (!ext || e.words.size() > ext->words.size())) ext = &e;
    const ScenarioBuiltins::Entry* builtin = nullptr;
    for (const auto& b : ScenarioBuiltins::table())
        if (starts_with(b.words) && (!builtin || b.words.size() > builtin->words.size()))
            builtin = &b;
    // A built-in wins only by being longer. An extension named "expect" would get "expect foo" but
    // leave "expect store" to the built-in.
    if (ext && builtin && builtin->words.size() > ext->words.size()) ext = nullptr;

    if (!ext && !builtin) {
        // Looks whether the first word opens a two-word command, so that "mouse fly" is blamed on
        // "fly" and a bare "mouse" on the missing second word.
        bool family = std::any_of(
            ScenarioBuiltins::table().begin(), ScenarioBuiltins::table().end(),
            [&](const auto& b) { return b.words.size() > 1 && b.words[0] == tokens[0]; });
        if (family && tokens.size() > 1)
            report_error("unknown " + tokens[0] + " command " + quote(tokens[1]));
        else if (family)
            report_error(quote(tokens[0]) + " needs a second word");
        else
            report_error("unknown command " + quote(tokens[0]));
        return false;
    }

    // Drops the command's name: "expect text Title Hello" skips two words and passes Title and
    // Hello.
    std::size_t skip = ext ? ext->words.size() : builtin->words.size();
    std::vector<std::string> words(tokens.begin() + static_cast<std::ptrdiff_t>(skip),
                                   tokens.end());
    // Cut at the same place as the words, so that the flags stay in line with them.
    std::vector<bool> flags(quoted.begin() + static_cast<std::ptrdiff_t>(skip), quoted.end());

    Outcome outcome;
    bool expectation;
    if (ext) {
        expectation = ext->expectation;
        std::string text = ext->cmd(*this, words);
        // An empty text means success. Otherwise the kind of command decides: the text of an
        // expectation is a failure and the script goes on, that of an action is an error and stops
        // it.
        if (!text.empty()) outcome = expectation ? fail(text) : error(text);
    } else {
        expectation = builtin->expectation;
        // These bounds are what lets the commands read their required arguments by index.
        if (words.size() < builtin->min_args || words.size() > builtin->max_args)
            outcome = error(std::string("wrong number of arguments; usage: ") + builtin->usage);
        else
            outcome = builtin->fn(*this, Args{words, flags});
    }

    // The value returned says whether to go on with the next line, not whether the command
    // succeeded; a failed expectation returns true.
    switch (outcome.kind) {
        case Outcome::Ok:
            if (expectation) ++passed_;
            return true;
        case Outcome::Failed:
            report_failure(outcome.text);
            return true;
        case Outcome::Error:
            report_error(outcome.text);
            return false;
    }
    return false;
}

// --- paths -------------------------------------------------------------------------------

SceneObject* ScenarioRunner::resolve(std::string_view path, std::string& why) {
    // Plain paths go to the runtime's find. A leading # or @ picks a starting object by tag or by
    // component, and what follows the first slash is looked up below it. On failure the result is
    // null and why tells which part did not resolve. The empty path is refused first because the
    // next test reads path[0].
    if (path.empty()) {
        why = "an empty path";
        return nullptr;
    }
    if (path[0] != '@' && path[0] != '#') {
        SceneObject* o = rt_.find(path);
        if (!o) why = "no object at " + quote(path);
        return o;
    }

    SceneObject* base = nullptr;
    // For "@Door.targets[1]/Lamp" head is "@Door.targets[1]" and rest is "Lamp".
    std::string_view head = path.substr(0, path.find('/'));
    std::string_view rest =
        head.size() < path.size() ? path.substr(head.size() + 1) : std::string_view{};

    if (path[0] == '#') {
        std::string_view tag = head.substr(1);
        // Only active objects are found by tag; an inactive one has to be reached in another way,
        // such as @TYPE.
        base = rt_.find_with_tag(tag);
        if (!base) {
            why = "no active object tagged " + quote(tag);
            return nullptr;
        }
    } else {
        // @TYPE, @TYPE.FIELD or @TYPE.FIELD[N]
        std::string_view written = head.substr(1);
        // Without a dot find gives npos and substr takes the whole word, so the same line serves
        // "@Door" and "@Door.targets".
        std::string_view type_name = written.substr(0, written.find('.'));
        const ComponentType* type = Registry::instance().find(type_name);
        if (!type) {
            why = "no component type " + quote(type_name);
            return nullptr;
        }
        // A component on an active object is preferred; inactive ones are considered only when
        // there is none.
        Component* c = rt_.find_component(*type, false);
        if (!c) c = rt_.find_component(*type, true);
        if (!c) {
            why = "no object carries a " + std::string(type_name);
            return nullptr;
        }
        // For @TYPE alone this is the answer. With a field it is only where the reference starts,
        // and the object referred to replaces it below.
        base = &c->object();
        if (type_name.size() < written.size()) {
            std::string_view field = written.substr(type_name.size() + 1);
            // -1 means that no entry number was written; the first entry is then used.
            int index = -1;
            if (auto open = field.find('['); open != std::string_view::npos) {
                // For "targets[1]" this is "1]". The closing bracket is checked and cut off, and
                // what is left must be a whole number of at least 0, so "[]", "[1" and "[-1]" are
                // refused.
                std::string_view number = field.substr(open + 1);
                std::int32_t n;
                if (number.empty() || number.back() != ']' ||
                    !parse_int(number.substr(0, number.size() - 1), n) || n < 0) {
                    why = "a bad entry number in " + quote(head);
                    return nullptr;
                }
                index = n;
                field = field.substr(0, open);
            }
            const FieldInfo* f = type->field(field);
            if (!f) {
                why = type->name + " has no field " + quote(field);
                return nullptr;
            }
            std::vector<SceneObject*> refs;
            f->referenced(*c, refs);
            std::string where = type->name + "." + std::string(field);
            if (index >= 0 && static_cast<std::size_t>(index) >= refs.size()) {
                why = where + " of " + quote(base->path()) + " has " + std::to_string(refs.size()) +
                      " entries, no entry " + std::to_string(index);
                return nullptr;
            }
            // refs may be empty when no number was written, and an entry may be null; both end in
            // the message below. A number past the end was turned away above, so the index is in
            // range.
            base = refs.empty() ? nullptr : refs[index < 0 ? 0 : static_cast<std::size_t>(index)];
            if (!base) {
                // base is null by now, so the path in the message comes from the component's own
                // object.
                why = where + (index >= 0 ? "[" + std::to_string(index) + "]" : "") + " of " +
                      quote(c->object().path()) + " refers to nothing";
                return nullptr;
            }
        }
    }

    // A path such as "#Player/" has an empty rest and means the tagged object itself.
    if (rest.empty()) return base;
    SceneObject* o = base->find(rest);
    if (!o) why = "no object " + quote(rest) + " below " + quote(base->path());
    return o;
}

// --- tokens ------------------------------------------------------------------------------

bool split_scenario_line(std::string_view line, std::vector<std::string>& tokens,
                         std::vector<bool>& quoted, std::string& why) {
    // Both lists are emptied up front and grow together, one flag per word, so a caller can reuse
    // them from line to line. After a failure they hold the words read before it.
    tokens.clear();
    quoted.clear();
    const std::size_t n = line.size();
    std::size_t i = 0;
    // Columns in messages count from 1, while positions in the line count from 0.
    auto unterminated = [&](std::size_t at) {
        why = "unterminated string starting at column " + std::to_string(at + 1);
        return false;
    };
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) return true;
        // "#TAG" is a path; a comment is a '#' that opens the line or stands alone.
        if (line[i] == '#' && (tokens.empty() || i + 1 >= n || blank(line[i + 1]))) return true;
        if (line[i] == '"') {
            // start stays on the opening quote for the error message, while i moves on into the
            // string.
            const std::size_t start = i++;
            std::string tok;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Only a quote and a backslash can be escaped. Before another character the
                // backslash stays, so \n inside quotes remains two characters.
                if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                tok += c;
            }
            if (!closed) return unterminated(start);
            // i is just past the closing quote, so read as a column counted from 1 it is that
            // quote's own. Text glued to the quote, as in "a"b, is refused instead of being taken
            // as a second word.
            if (i < n && !blank(line[i])) {
                why = "text right after the string ending at column " + std::to_string(i);
                return false;
            }
            // A quoted word is added even when nothing stands between the quotes, which a bare
            // word cannot express.
            tokens.push_back(std::move(tok));
            quoted.push_back(true);
            continue;
        }
        // A bare word. Quotes inside it are kept as written, and a word that opens with '[' or
        // '{' runs on, blanks and all, to its matching bracket: JSON like ["a b", "c"] or
        // [0, 0, 5] stays one word.
        std::string tok;
        const std::size_t word_start = i;
        const bool grouped = line[i] == '[' || line[i] == '{';
        int depth = 0;
        // In [0, 0, 5] depth is 1 from the opening bracket to the closing one, so the blanks
        // between are taken into the word. Once depth is back at 0 the next blank ends it.
        while (i < n && (depth > 0 || !blank(line[i]))) {
            char c = line[i];
            if (c != '"') {
                // Brackets count only in a word that opens with one, so "targets[1]" is an
                // ordinary word. Square and curly brackets share one counter; whether they pair up
                // is left to the reader of the value.
                if (grouped && (c == '[' || c == '{')) ++depth;
                if (grouped && (c == ']' || c == '}') && depth > 0) --depth;
                tok += c;
                ++i;
                continue;
            }
            const std::size_t start = i++;
            bool closed = false;
            while (i < n) {
                // An escaped character is stepped over together with its backslash, so \" does not
                // end the string. Both characters stay in the word for the JSON reader to
                // interpret.
                if (line[i] == '\\' && i + 1 < n) {
                    i += 2;
                    continue;
                }
                if (line[i++] == '"') {
                    closed = true;
                    break;
                }
            }
            if (!closed) return unterminated(start);
            // Copied with its quotes. Brackets and blanks inside the string were passed over and
            // have not touched depth.
            tok.append(line.substr(start, i - start));
        }
        // Only a word that opened with a bracket can get here with depth above 0, as the line
        // ended before the matching one.
        if (depth > 0) {
            why = "unclosed " + std::string(1, line[word_start]) + " starting at column " +
                  std::to_string(word_start + 1);
            return false;
        }
        tokens.push_back(std::move(tok));
        // set relies on this flag to tell a bare 42 from a quoted one.
        quoted.push_back(false);
    }
}

bool split_scenario_line(std::string_view line, std::vector<std::string>& tokens,
                         std::string& why) {
    // For callers that do not need to know which words were quoted, such as add_command; the flags
    // are dropped.
    std::vector<bool> quoted;
    return split_scenario_line(line, tokens, quoted, why);
}

}  // namespace engine
