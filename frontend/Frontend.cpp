/*
 * Runs the game in an SDL window or replays recorded input without one, and saves what is drawn as
 * PNG pictures. Input meant for the game becomes a tab-separated text line that apply_event
 * carries out, and a recording is such lines grouped by frame lines, so live play and replay reach
 * the game by one path. Session translates SDL events into these lines, and run_window owns the
 * loop: input, a game step, sound, drawing, presenting. Hit tests use the layout the last drawing
 * left in the Renderer, so drawing must come before clicks can find widgets.
 */
#include "frontend/Frontend.hpp"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/Input.hpp"
#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"
#include "frontend/Audio.hpp"
#include "frontend/Renderer.hpp"
#include "frontend/ScopeView.hpp"
#include "sdk/AdNetwork.hpp"

namespace fs = std::filesystem;

namespace frontend {

using engine::SceneObject;

namespace {

// There is at least one field: an empty string gives one empty field, and two tabs in a row give
// an empty field between them.
std::vector<std::string> split_tabs(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t t = s.find('\t', start);
        out.push_back(s.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) break;
        start = t + 1;
    }
    return out;
}

// A number as recordings write it: read back, it is the same float.
std::string decimal(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

sdk::AdNetwork* ad_network(engine::Runtime& rt) {
    // The cast gives null both when no ad service is registered and when it is of another kind;
    // callers test for that.
    return dynamic_cast<sdk::AdNetwork*>(rt.service<sdk::Ads>());
}

// Keeps the ad overlay's clock: how long the ad in front has shown.
void track_ad(engine::Runtime& rt, UiState& ui, double dt) {
    auto* net = ad_network(rt);
    auto showing = net ? net->showing() : std::nullopt;
    int f = showing ? static_cast<int>(*showing) : -1;
    if (f != ui.ad_format)
        ui.ad_shown_for = 0;
    else if (f >= 0)
        ui.ad_shown_for += dt;
    ui.ad_format = f;
}

}  // namespace

// --- recorded inputs ----------------------------------------------------------------------

void apply_event(engine::Runtime& rt, const std::string& event) {
    // Events that name no object are dealt with first and return; what is left is taken to have an
    // object path in its second field.
    auto f = split_tabs(event);
    if (f.empty()) return;
    const std::string& what = f[0];
    if (what == "key" && f.size() == 3) {
        if (f[1] == "down")
            rt.input().queue_down(f[2]);
        else
            rt.input().queue_up(f[2]);
        return;
    }
    if (what == "app" && f.size() == 2) {
        if (auto* net = ad_network(rt))
            net->set_app_state(f[1] == "background" ? sdk::AppState::Background
                                                    : sdk::AppState::Foreground);
        return;
    }
    if (what == "quit") {
        rt.app().quit();
        return;
    }
    // The numbers are separated by spaces, so the whole state arrives as one field. It is parsed
    // into a fresh t, and a line that fails leaves the package's touch state alone.
    if (what == "touch" && f.size() == 2) {
        sdk::TouchControls t;
        if (parse_touch(f[1], t)) sdk::Vehicles::of(rt).set_touch(t);
        return;
    }
    if (what == "flight" && f.size() == 2) {
        sdk::FlightTouch t;
        if (parse_flight(f[1], t)) apply_flight(t, sdk::flight_touch(rt));
        return;
    }
    // A damaged number in a recording skips that event.
    auto number = [&](const std::string& text, float& v) {
        // strtof must stop at the end of the text: "12x" is refused, and so are "inf" and "nan",
        // which it would otherwise accept.
        char* end = nullptr;
        v = std::strtof(text.c_str(), &end);
        if (end && !*end && std::isfinite(v)) return true;
        rt.log().warning("replay: bad number in: " + event);
        return false;
    };
    float v = 0, v2 = 0;
    if (what == "mouse" && f.size() >= 3) {
        engine::Input& in = rt.input();
        const bool button = f[2] == "Left" || f[2] == "Right" || f[2] == "Middle";
        // The third field is a button name for down and up but a number for move and wheel.
        // Testing the second field before calling number keeps button names from being logged as
        // bad numbers.
        if (f[1] == "move" && f.size() == 4 && number(f[2], v) && number(f[3], v2))
            in.queue_mouse_move(v, v2);
        else if (f[1] == "down" && button)
            in.queue_mouse_down(f[2]);
        else if (f[1] == "up" && button)
            in.queue_mouse_up(f[2]);
        else if (f[1] == "wheel" && number(f[2], v))
            in.queue_wheel(v);
        return;
    }
    if (what == "screen" && f.size() == 3) {
        if (number(f[1], v) && number(f[2], v2)) rt.input().queue_screen(v, v2);
        return;
    }
    if (f.size() < 2) return;
    SceneObject* o = rt.find(f[1]);
    if (!o) {
        rt.log().warning("replay: no object " + f[1]);
        return;
    }
    if (what == "click") {
        if (auto* b = o->get<engine::Button>()) b->click();
    } else if (what == "slide" && f.size() == 3) {
        if (auto* s = o->get<engine::Slider>(); s && s->interactable && number(f[2], v))
            s->set_value(v);
    } else if (what == "toggle") {
        // A toggle line holds no value, it flips the current one, so a replay must reach it in the
        // same state as the recording did.
        if (auto* t = o->get<engine::Toggle>(); t && t->interactable) t->set_value(!t->isOn);
    } else if (what == "type" && f.size() == 3) {
        if (auto* in = o->get<engine::InputField>(); in && in->interactable) in->text = f[2];
    } else if (what == "choose" && f.size() == 3) {
        if (auto* d = o->get<engine::Dropdown>(); d && number(f[2], v))
            d->set_value(static_cast<int>(v));
    }
}

bool read_recording(std::istream& in, std::vector<RecordedFrame>& frames, std::string& error) {
    std::string line;
    if (!std::getline(in, line) || line != "curbside-input 1") {
        error = "not a curbside input recording (first line must be \"curbside-input 1\")";
        return false;
    }
    RecordedFrame cur;
    int n = 1;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty()) continue;
        if (line.rfind("frame\t", 0) == 0) {
            char* end = nullptr;
            cur.dt = std::strtof(line.c_str() + 6, &end);
            // Written as !(dt >= 0) so that NaN fails as well. More than a second is refused,
            // which also keeps out infinity.
            if (!end || *end || !(cur.dt >= 0) || cur.dt > 1) {
                error = "line " + std::to_string(n) + ": bad frame duration";
                return false;
            }
            frames.push_back(std::move(cur));
            cur = {};
        } else {
            cur.events.push_back(line);
        }
    }
    if (!cur.events.empty()) frames.push_back(std::move(cur));  // events after the last frame
    return true;
}

// Returns false only when the recording can't be read; a game that quits partway still counts as
// played.
bool replay_headless(engine::Runtime& rt, const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    std::vector<RecordedFrame> frames;
    if (!read_recording(in, frames, error)) {
        error = file + ": " + error;
        return false;
    }
    for (const auto& fr : frames) {
        for (const auto& e : fr.events) apply_event(rt, e);
        // Checked on both sides of the step: a quit event must not run another frame, and a quit
        // during the step must not take the next events.
        if (rt.app().quit_requested()) break;
        if (fr.dt > 0) rt.run_frame(fr.dt);
        if (rt.app().quit_requested()) break;
    }
    return true;
}

// --- pictures -------------------------------------------------------------------------------

bool save_png(SDL_Surface* s, const std::string& path, std::string& error) {
    // On a little-endian machine this format lays the bytes out as red, green, blue, alpha, the
    // order PNG_COLOR_TYPE_RGBA wants.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba) {
        error = SDL_GetError();
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        SDL_FreeSurface(rgba);
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. ok
    // turns false, the writing is skipped, and the cleanup below runs as it does on success.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w),
                     static_cast<png_uint_32>(rgba->h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are found by pitch, not width times 4, because a surface may pad its rows.
        for (int y = 0; y < rgba->h; ++y)
            png_write_row(png, static_cast<png_bytep>(rgba->pixels) + y * rgba->pitch);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    std::fclose(f);
    SDL_FreeSurface(rgba);
    if (!ok) error = "cannot encode " + path;
    return ok;
}

// The caller frees the returned surface; null means SDL could not make it or its renderer.
SDL_Surface* render_surface(engine::Runtime& rt, int w, int h, bool with_interface) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA8888);
    if (!s) return nullptr;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    {
        // The braces end the Renderer's life before the SDL renderer it draws with is destroyed.
        Renderer view(r);
        view.interface_on = with_interface;
        UiState ui;
        track_ad(rt, ui, 0);
        view.draw(rt, ui,
                  ui.ad_format >= 0 ? std::vector<ControlBox>{}
                                    : driving_controls(rt, engine::canvas_rect(w, h)));
        // SDL may batch drawing, so presenting is what ensures the pixels are in s before it is
        // handed back.
        SDL_RenderPresent(r);
    }
    SDL_DestroyRenderer(r);
    return s;
}

bool render_shot(engine::Runtime& rt, const std::string& png, int frames, int w, int h,
                 std::string& error) {
    const engine::UiRect canvas = engine::canvas_rect(w, h);
    rt.input().queue_screen(canvas.w, canvas.h);
    for (int i = 0; i < frames; ++i) rt.run_frame(1.f / 60);
    SDL_Surface* s = render_surface(rt, w, h);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    bool ok = save_png(s, png, error);
    SDL_FreeSurface(s);
    return ok;
}

// --- the window -----------------------------------------------------------------------------

bool display_available(std::string& why) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    // SDL falls back to drivers that draw nowhere; a player would see nothing.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        // Shut down again so that the SDL_WasInit test above doesn't report a display on the next
        // call.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        why = "no display server found";
        return false;
    }
    return true;
}

namespace {

// An XDG variable counts only when it holds an absolute path. The folder returned need not exist
// yet: take_screenshot creates it.
std::string pictures_folder() {
    const char* home = std::getenv("HOME");
    if (const char* p = std::getenv("XDG_PICTURES_DIR"); p && p[0] == '/') return p;
    if (home && fs::is_directory(fs::path(home) / "Pictures"))
        return (fs::path(home) / "Pictures").string();
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/')
        return (fs::path(d) / "curbside").string();
    return (fs::path(home ? home : "/tmp") / ".local" / "share" / "curbside").string();
}

// SDL's key names where they differ from the runtime's.
std::string key_name(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE:
            return "Space";
        case SDLK_RETURN:
            return "Return";
        case SDLK_ESCAPE:
            return "Escape";
        case SDLK_LEFT:
            return "Left";
        case SDLK_RIGHT:
            return "Right";
        case SDLK_UP:
            return "Up";
        case SDLK_DOWN:
            return "Down";
        default:
            break;
    }
    std::string n = SDL_GetKeyName(k);
    // The horn key K, for one, must come out as a capital to match; longer names are passed on as
    // SDL spells them.
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
    return n;
}

// interactable isn't asked here, so a disabled widget still takes the click rather than letting it
// through to what lies beneath.
bool usable(const SceneObject& o) {
    return o.get<engine::Button>() || o.get<engine::Slider>() || o.get<engine::Toggle>() ||
           o.get<engine::InputField>() || o.get<engine::Dropdown>();
}

}  // namespace

// In draw order, topmost first: the first visible widget the player can use. A picture or a
// panel drawn over it takes the click instead (a dialog's backdrop, a panel in front), so
// nothing is pressed through what covers it.
SceneObject* widget_at(const Renderer& view, float x, float y) {
    const auto& nodes = view.nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (!it->visible || !it->rect.contains(x, y)) continue;
        SceneObject* o = it->object;
        // A node without a widget stops the search only if it was drawn as a panel; otherwise what
        // lies under it may still be pressed.
        if (!it->widget) {
            if (drawn_as_panel(*it, view.canvas())) return nullptr;
            continue;
        }
        if (usable(*o)) return o;
        // A label or picture on a widget hands the click to it.
        if (o->parent() && usable(*o->parent())) return o->parent();
        // A loose picture blocks, while a loose label falls through to the next node down.
        if (o->get<engine::Image>() || o->get<engine::RawImage>()) return nullptr;
    }
    return nullptr;
}

namespace {

// An object that isn't laid out gives an empty rectangle, so callers test its width or height
// before dividing by it.
engine::UiRect node_rect(const Renderer& view, SceneObject* o) {
    for (const auto& n : view.nodes())
        if (n.object == o) return n.rect;
    return {};
}

// What the window keeps from one event to the next. The runtime and options are borrowed and must
// outlive it, and run_window, not this type, destroys win and ren and closes audio. Pointer
// positions are in canvas units, the same as the rectangles in view->nodes().
struct Session {
    Session(engine::Runtime& r, const WindowOptions& o) : rt(r), opt(o) {}
    engine::Runtime& rt;
    const WindowOptions& opt;
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    std::unique_ptr<Renderer> view;
    UiState ui;
    std::ofstream record;
    TouchPad touch;
    bool dragging_slider = false;
    std::set<std::string> game_held;  // mouse buttons the game saw go down
    float pointer_x = 0, pointer_y = 0;
    bool pointer_moved = false;
    engine::UiRect screen_sent;
    bool closed = false;
    bool background = false;  // the window lost the focus
    bool screenshot = false;
    Audio* audio = nullptr;

    // Objects the interface state points at may have gone with their scene, or be hidden:
    // only those still laid out and shown are kept.
    void forget_gone() {
        // Runs after a drawing, when the nodes are fresh. The pointers are only compared with the
        // nodes' objects, not followed, since the object may be destroyed.
        for (SceneObject** p : {&ui.focused, &ui.open_list, &ui.hovered, &ui.pressed}) {
            if (!*p) continue;
            bool shown = false;
            for (const auto& n : view->nodes())
                if (n.object == *p && n.visible) shown = true;
            if (!shown) *p = nullptr;
        }
        if (!ui.pressed) dragging_slider = false;
    }

    // The window's input and replayed lines both go through here. A line is applied and then
    // recorded, so the recording has the same lines in the same order.
    void event(const std::string& e) {
        apply_event(rt, e);
        // A press on the interface ticks.
        if (audio && (e.rfind("click\t", 0) == 0 || e.rfind("toggle\t", 0) == 0 ||
                      e.rfind("choose\t", 0) == 0))
            audio->click();
        // Away from the window the game falls silent until the player comes back.
        if (e == "app\tbackground") background = true;
        if (e == "app\tforeground") background = false;
        if (record.is_open()) record << e << '\n';
    }
    std::string path(SceneObject* o) { return o->path(); }

    // True when the interface took the press; otherwise it is the game's.
    bool mouse_down(float x, float y) {
        // Claims are tried from the front backwards: ad, driving controls, open list, widget. A
        // close rectangle with some width means an ad is in front.
        engine::UiRect close = view->ad_close();
        if (close.w > 0) {
            if (close.contains(x, y)) {
                // Closing is sent as a tap of the ad's close key, so a recording needs no screen
                // position to repeat it.
                std::string key = ad_network(rt) ? ad_network(rt)->settings().close_key : "X";
                event("key\tdown\t" + key);
                event("key\tup\t" + key);
            }
            return true;  // a full-screen ad takes every click
        }
        if (!view->dialog_shown() && touch.press(rt, view->canvas(), x, y)) return true;
        // An open list takes the click first.
        if (ui.open_list) {
            engine::UiRect r = node_rect(*view, ui.open_list);
            auto* d = ui.open_list->get<engine::Dropdown>();
            // The options lie under the closed box in rows of its height. With the box at y 100
            // and 30 high, a click at 145 gives floor(1.5) - 1 = 0, the first option; a click on
            // the box itself gives -1 and chooses nothing.
            int i = r.h > 0 ? static_cast<int>(std::floor((y - r.y) / r.h)) - 1 : -1;
            if (d && x >= r.x && x < r.x + r.w && i >= 0 && i < static_cast<int>(d->options.size()))
                event("choose\t" + path(ui.open_list) + "\t" + std::to_string(i));
            ui.open_list = nullptr;
            return true;
        }
        SceneObject* o = widget_at(*view, x, y);
        if (ui.focused != o) {
            ui.focused = nullptr;
            SDL_StopTextInput();
        }
        if (!o) return false;
        // Kept for mouse_up, which clicks only if the button comes up over the same widget.
        ui.pressed = o;
        if (auto* s = o->get<engine::Slider>(); s && s->interactable) {
            dragging_slider = true;
            slide(x);
        } else if (auto* in = o->get<engine::InputField>(); in && in->interactable) {
            ui.focused = o;
            SDL_StartTextInput();
        } else if (o->get<engine::Dropdown>()) {
            ui.open_list = o;
        }
        return true;
    }
    // The mouse on the world: buttons the interface did not take, the pointer, the wheel.
    void game_button(Uint8 sdl_button, bool down) {
        const char* name = sdl_button == SDL_BUTTON_LEFT     ? "Left"
                           : sdl_button == SDL_BUTTON_RIGHT  ? "Right"
                           : sdl_button == SDL_BUTTON_MIDDLE ? "Middle"
                                                             : nullptr;
        if (!name) return;
        if (down) {
            // Remembered so that a release is passed on only for a press the game got. A press the
            // interface took and that is let go over the world sends no stray up.
            game_held.insert(name);
            event(std::string("mouse\tdown\t") + name);
        } else if (game_held.erase(name)) {
            event(std::string("mouse\tup\t") + name);
        }
    }
    // Where the pointer went and the screen's shape, once before each frame.
    void send_pointer() {
        const engine::UiRect c = view->canvas();
        if (c.w > 0 && (c.w != screen_sent.w || c.h != screen_sent.h)) {
            screen_sent = c;
            event("screen\t" + decimal(c.w) + "\t" + decimal(c.h));
        }
        // Motions since the last frame shrink to one line with the latest position.
        if (!pointer_moved) return;
        pointer_moved = false;
        event("mouse\tmove\t" + decimal(pointer_x) + "\t" + decimal(pointer_y));
    }
    void slide(float x) {
        if (!ui.pressed) return;
        auto* s = ui.pressed->get<engine::Slider>();
        engine::UiRect r = node_rect(*view, ui.pressed);
        if (!s || r.w <= 0) return;
        // Half way along a slider from 0 to 10 gives t 0.5 and value 5; past either end the
        // pointer holds the limit.
        float t = std::clamp((x - r.x) / r.w, 0.f, 1.f);
        float v = s->minValue + t * (s->maxValue - s->minValue);
        if (v != s->value) event("slide\t" + path(ui.pressed) + "\t" + std::to_string(v));
    }
    void mouse_up(float x, float y) {
        touch.release();
        SceneObject* o = widget_at(*view, x, y);
        // Sliding off a button before letting go cancels the click. Dropdowns and sliders have
        // done their work by now, on the press or the drag.
        if (o && o == ui.pressed && !dragging_slider) {
            if (o->get<engine::Button>())
                event("click\t" + path(o));
            else if (o->get<engine::Toggle>())
                event("toggle\t" + path(o));
        }
        ui.pressed = nullptr;
        dragging_slider = false;
    }
    void typed(const std::string& text) {
        auto* in = ui.focused ? ui.focused->get<engine::InputField>() : nullptr;
        if (in) event("type\t" + path(ui.focused) + "\t" + in->text + text);
    }
    void backspace() {
        auto* in = ui.focused ? ui.focused->get<engine::InputField>() : nullptr;
        if (!in || in->text.empty()) return;
        std::string t = in->text;
        // Drop one whole UTF-8 character.
        size_t n = t.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
        // "aé" is three bytes: the last is a continuation byte (top bits 10), so n moves from 2 to
        // 1 and erasing from there leaves "a".
        t.erase(n);
        event("type\t" + path(ui.focused) + "\t" + t);
    }

    void poll() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Mouse positions come in window points; on a high-density screen the drawing
            // has more pixels than that.
            int ww = 1, wh = 1, pw = 1, ph = 1;
            SDL_GetWindowSize(win, &ww, &wh);
            SDL_GetRendererOutputSize(ren, &pw, &ph);
            // Dividing a position in window points by s gives canvas units. With a window 1280
            // points wide, 2560 pixels of output and a scale of 2, s is 2 * 1280 / 2560 = 1. max
            // keeps a zero output width from dividing.
            float s = view->scale() * static_cast<float>(ww) / static_cast<float>(std::max(pw, 1));
            switch (e.type) {
                case SDL_QUIT:
                    closed = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) event("app\tbackground");
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) event("app\tforeground");
                    break;
                case SDL_KEYDOWN:
                    // The game gets one down line per key press; repeats serve only to delete
                    // further characters in a field.
                    if (e.key.repeat) {
                        if (e.key.keysym.sym == SDLK_BACKSPACE) backspace();
                        break;
                    }
                    // F11 and F12 belong to the window and are neither sent to the game nor
                    // recorded.
                    if (e.key.keysym.sym == SDLK_F11) {
                        bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                        SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                        rt.app().fullscreen = !full;
                    } else if (e.key.keysym.sym == SDLK_F12) {
                        screenshot = true;
                    } else if (ui.focused) {
                        // With a field focused, the characters themselves arrive as SDL_TEXTINPUT,
                        // so here only the keys that edit or leave the field matter, and the game
                        // gets no down line for them.
                        if (e.key.keysym.sym == SDLK_BACKSPACE) backspace();
                        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_ESCAPE) {
                            ui.focused = nullptr;
                            SDL_StopTextInput();
                        }
                    } else {
                        event("key\tdown\t" + key_name(e.key.keysym.sym));
                    }
                    break;
                case SDL_KEYUP:
                    if (!ui.focused && e.key.keysym.sym != SDLK_F11 && e.key.keysym.sym != SDLK_F12)
                        event("key\tup\t" + key_name(e.key.keysym.sym));
                    break;
                case SDL_TEXTINPUT:
                    typed(e.text.text);
                    break;
                case SDL_MOUSEBUTTONDOWN: {
                    float x = static_cast<float>(e.button.x) / s,
                          y = static_cast<float>(e.button.y) / s;
                    // A click the interface takes (a widget, a control, an ad) is not a shot.
                    if (e.button.button == SDL_BUTTON_LEFT && mouse_down(x, y)) break;
                    if (view->ad_close().w <= 0) game_button(e.button.button, true);
                    break;
                }
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT)
                        mouse_up(static_cast<float>(e.button.x) / s,
                                 static_cast<float>(e.button.y) / s);
                    // Called even when the interface took the press; game_held then has no such
                    // button and nothing is sent.
                    game_button(e.button.button, false);
                    break;
                case SDL_MOUSEWHEEL: {
                    float n = e.wheel.preciseY;
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) n = -n;
                    if (n != 0 && view->ad_close().w <= 0) event("mouse\twheel\t" + decimal(n));
                    break;
                }
                case SDL_MOUSEMOTION: {
                    float x = static_cast<float>(e.motion.x) / s,
                          y = static_cast<float>(e.motion.y) / s;
                    pointer_x = x, pointer_y = y, pointer_moved = true;
                    ui.hovered = widget_at(*view, x, y);
                    if (dragging_slider) slide(x);
                    touch.drag(x, y);
                    break;
                }
                default:
                    break;
            }
        }
    }

    // Reads the drawn frame back, so it must run after drawing and before SDL_RenderPresent, after
    // which the buffer's content can't be relied on. The size is the renderer's output in pixels,
    // which may be larger than the window's points.
    void take_screenshot() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(ren, &w, &h);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
        std::error_code ec;
        fs::path dir = pictures_folder();
        // A failure here isn't reported by itself: save_png then can't open the file and gives the
        // error.
        fs::create_directories(dir, ec);
        char name[64];
        std::time_t t = std::time(nullptr);
        std::strftime(name, sizeof name, "curbside-%Y%m%d-%H%M%S.png", std::localtime(&t));
        std::string file = (dir / name).string(), error;
        if (save_png(s, file, error))
            rt.log().warning("Screenshot saved to " + file);
        else
            rt.log().error("Screenshot failed: " + error);
        SDL_FreeSurface(s);
    }
};

}  // namespace

// Returns 0 after a normal end, 1 when there is no display, window or renderer, and 2 when a
// recording can't be read or written.
int run_window(engine::Runtime& rt, const WindowOptions& o) {
    std::string why;
    if (!display_available(why)) {
        std::fprintf(stderr, "curbside: no display (%s)\n", why.c_str());
        return 1;
    }
    Session s{rt, o};
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s.win = SDL_CreateWindow("Curbside", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                             o.height, flags);
    if (!s.win) {
        std::fprintf(stderr, "curbside: cannot open a window (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_SetWindowMinimumSize(s.win, 640, 360);
    s.ren = SDL_CreateRenderer(s.win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s.ren) s.ren = SDL_CreateRenderer(s.win, -1, SDL_RENDERER_SOFTWARE);
    if (!s.ren) {
        std::fprintf(stderr, "curbside: cannot draw in the window (%s)\n", SDL_GetError());
        SDL_DestroyWindow(s.win);
        return 1;
    }
    rt.app().set_resolution(o.width, o.height, o.fullscreen);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.ren, &info);
    std::printf("Window open: %dx%d, drawn by SDL's %s renderer\n", o.width, o.height,
                info.name ? info.name : "unknown");
    std::fflush(stdout);
    s.view = std::make_unique<Renderer>(s.ren);
    Audio audio;
    audio.open();
    s.audio = &audio;

    std::vector<RecordedFrame> replay;
    size_t replay_at = 0;
    if (!o.replay.empty()) {
        std::ifstream in(o.replay);
        std::string error;
        if (!in || !read_recording(in, replay, error)) {
            std::fprintf(stderr, "curbside: cannot replay %s: %s\n", o.replay.c_str(),
                         error.empty() ? "cannot read it" : error.c_str());
            return 2;
        }
    }
    if (!o.record.empty()) {
        s.record.open(o.record);
        if (!s.record) {
            std::fprintf(stderr, "curbside: cannot write %s\n", o.record.c_str());
            return 2;
        }
        s.record << "curbside-input 1\n";
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double played = 0;
    while (!s.closed && !rt.app().quit_requested()) {
        float dt;
        if (!o.replay.empty()) {
            // Recorded inputs drive the game; the player's are only read for closing.
            SDL_Event e;
            // Events still have to be drained, or the system may take the window for hung.
            while (SDL_PollEvent(&e))
                if (e.type == SDL_QUIT) s.closed = true;
            if (replay_at >= replay.size()) break;
            // A replay that records writes what it plays: the same inputs, the same frames.
            for (const auto& ev : replay[replay_at].events) s.event(ev);
            dt = replay[replay_at].dt;
            ++replay_at;
        } else {
            s.poll();
            s.send_pointer();
            auto now = Clock::now();
            // After a stall of two seconds the game still moves on by only 0.1, and the step stays
            // within the one second read_recording accepts.
            dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.f, 0.1f);
            last = now;
            // What the on-screen controls hold goes to the game when it changes.
            s.touch.keys(rt, dt);
            // keys has just moved the tilt, so this frame's lean is among the changes. They go out
            // before the frame line below, which puts them in this frame's group.
            for (const auto& e : s.touch.changes()) s.event(e);
        }
        // Written as the replay reads it back, so both runs step by the same durations.
        if (s.record.is_open() && dt > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", dt);
            dt = std::strtof(text, nullptr);
            // A step of 0 writes no frame line, and its events join the next frame's group.
            s.record << "frame\t" << text << '\n';
        }
        if (s.closed) break;
        if (dt > 0) rt.run_frame(dt);
        played += dt;
        track_ad(rt, s.ui, dt);
        s.ui.caret_clock += dt;
        audio.set_background(s.background);
        audio.update(rt);
        SDL_SetRenderDrawColor(s.ren, 0, 0, 0, 255);
        SDL_RenderClear(s.ren);
        s.view->draw(rt, s.ui,
                     s.ui.ad_format >= 0 ? std::vector<ControlBox>{}
                                         : driving_controls(rt, s.view->canvas()));
        s.forget_gone();
        // Over the field of a sniper level the crosshair is the pointer.
        SDL_ShowCursor(!s.ui.hovered && ScopeView::aiming(rt) ? SDL_DISABLE : SDL_ENABLE);
        if (s.screenshot) {
            s.take_screenshot();
            s.screenshot = false;
        }
        SDL_RenderPresent(s.ren);
        // played adds up game steps, which live play holds to 0.1 each, so the run may last longer
        // by the clock.
        if (o.max_seconds > 0 && played >= o.max_seconds) break;
        if (!o.replay.empty()) SDL_Delay(1);
    }
    // Closing the window quits as the game's own quit does.
    if (s.closed && s.record.is_open()) s.record << "quit\n";
    audio.close();
    // The Renderer draws through s.ren, so it goes before SDL_DestroyRenderer, and the window goes
    // last.
    s.view.reset();
    SDL_DestroyRenderer(s.ren);
    SDL_DestroyWindow(s.win);
    return 0;
}

}  // namespace frontend
