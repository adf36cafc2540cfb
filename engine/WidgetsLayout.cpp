/*
 * Turns trees of scene objects into a flat list of rectangles and checks that list for layout
 * mistakes. A search finds the topmost interface object of each branch, which becomes a canvas,
 * and Placer walks down from it, giving each child a rectangle inside its parent's. Nodes are
 * appended parent first, so list order is also drawing order. Ranges of nodes that belong to shown
 * dialogs are noted on the way and moved to the end afterwards. The problem checks work on the
 * finished list and change nothing.
 */
#include "engine/WidgetsLayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Widgets.hpp"

namespace engine {

// In the sizing code a width or height of 0 or less means "not given", and the size then comes
// from the widget's kind or the parent.
void Layout::describe(Schema<Layout>& s) {
    s.field("anchor", &Layout::anchor)
        .field("x", &Layout::x)
        .field("y", &Layout::y)
        .field("width", &Layout::width)
        .field("height", &Layout::height)
        .field("order", &Layout::order)
        .field("flow", &Layout::flow);
}

namespace {

// Components are matched by type name, so a new kind of widget must be listed here to count as
// one, and needs a branch in base_size to get a size of its own.
constexpr const char* kWidgetTypes[] = {"Text",     "Button",     "Slider",   "Image",
                                        "RawImage", "InputField", "Dropdown", "Toggle"};
constexpr const char* kWorldTypes[] = {"BoxCollider", "CircleCollider", "Rigidbody", "MeshRenderer",
                                       "Light",       "SpriteRenderer", "TextMesh"};

bool has_type(const SceneObject& o, const char* const* first, const char* const* last) {
    for (const auto& c : o.components())
        for (auto* t = first; t != last; ++t)
            if (c->type().name == *t) return true;
    return false;
}

bool world_in_tree(const SceneObject& o) {
    // Hidden objects count too: neither tree search looks at the active state, so showing or
    // hiding an object does not change what is a canvas.
    if (has_type(o, std::begin(kWorldTypes), std::end(kWorldTypes))) return true;
    for (const auto& ch : o.children())
        if (world_in_tree(*ch)) return true;
    return false;
}

bool widget_in_tree(const SceneObject& o) {
    if (is_widget(o)) return true;
    for (const auto& ch : o.children())
        if (widget_in_tree(*ch)) return true;
    return false;
}

const Layout* layout_of(const SceneObject& o) { return o.get<Layout>(); }

void base_size(const SceneObject& o, float& w, float& h);

// The size an object takes in a flow: its Layout's, else its kind's.
void kind_size(const SceneObject& o, float& w, float& h) {
    base_size(o, w, h);
    if (const Layout* l = layout_of(o)) {
        if (l->width > 0) w = l->width;
        if (l->height > 0) h = l->height;
    }
}

void base_size(const SceneObject& o, float& w, float& h) {
    // The order of the tests decides for objects with several components: a Button that also has
    // an Image and a Text is sized as a button, 320 x 56.
    if (o.get<Button>()) {
        w = 320, h = 56;
    } else if (o.get<Slider>()) {
        w = 420, h = 28;
    } else if (o.get<Toggle>()) {
        w = 280, h = 40;
    } else if (o.get<InputField>()) {
        w = 420, h = 46;
    } else if (o.get<Dropdown>()) {
        w = 320, h = 46;
    } else if (o.get<Image>() || o.get<RawImage>()) {
        w = 96, h = 96;
    } else if (auto* t = o.get<Text>()) {
        // Estimated from the length in bytes, not measured: 20 bytes give 20 * 13 + 32 = 292,
        // while 10 give 162, which is raised to 200.
        w = std::clamp(static_cast<float>(t->text.size()) * 13 + 32, 200.f, 1000.f);
        h = 40;
    } else {
        // Reached by objects without a widget component, such as a plain panel placed in a flow.
        w = 480, h = 320;
    }
}

// A backdrop ("anchor": "backdrop") covers the whole window wherever its parent sits, and
// makes its parent a dialog: one that is in front of everything while the backdrop shows.
bool is_backdrop(const SceneObject& o) {
    const Layout* l = layout_of(o);
    return l && l->anchor == "backdrop";
}

bool shows_backdrop(const SceneObject& o) {
    // Only direct children count, so a backdrop makes a dialog of its own parent and not of
    // objects further up.
    for (const auto& ch : o.children())
        if (ch->active_self() && is_backdrop(*ch)) return true;
    return false;
}

// Places one canvas tree. window stays the whole canvas during the descent, so a backdrop at any
// depth can still cover it. The dialog ranges are indexes into out, so they hold only while that
// list keeps its order.
struct Placer {
    std::vector<UiNode>& out;
    SceneObject* canvas = nullptr;
    UiRect window;
    // The nodes of the dialogs shown, [first, last), in the order they were placed.
    std::vector<std::pair<size_t, size_t>>* dialogs = nullptr;

    std::vector<SceneObject*> ordered(const SceneObject& o) {
        std::vector<SceneObject*> kids;
        for (const auto& ch : o.children()) kids.push_back(ch.get());
        // The sort must be stable: siblings with equal order keep their order in the scene. No
        // Layout counts as order 0, so a negative order goes behind such siblings and a positive
        // one in front.
        std::stable_sort(kids.begin(), kids.end(), [](SceneObject* a, SceneObject* b) {
            const Layout* la = layout_of(*a);
            const Layout* lb = layout_of(*b);
            return (la ? la->order : 0) < (lb ? lb->order : 0);
        });
        return kids;
    }

    static UiRect anchored(const SceneObject& o, const Layout& l, UiRect p) {
        const std::string& a = l.anchor;
        if (a == "fill") {
            // For "fill", x and y are margins on both sides: x = 50 in a parent 1000 wide leaves
            // 900. A given width or height replaces the margin in its direction and is centred.
            UiRect r{p.x + l.x, p.y + l.y, p.w - 2 * l.x, p.h - 2 * l.y};
            if (l.width > 0) r.x = p.x + (p.w - l.width) / 2, r.w = l.width;
            if (l.height > 0) r.y = p.y + (p.h - l.height) / 2, r.h = l.height;
            return r;
        }
        // The words are searched for within the anchor, so one string can name a side in both
        // directions; a direction it does not name stays centred.
        float ax = 0.5f, ay = 0.5f;
        if (a.find("left") != std::string::npos) ax = 0;
        if (a.find("right") != std::string::npos) ax = 1;
        if (a.find("top") != std::string::npos) ay = 0;
        if (a.find("bottom") != std::string::npos) ay = 1;
        float w = 0, h = 0;
        kind_size(o, w, h);
        // A plain panel takes its parent's size instead of its kind's. The order of these steps
        // matters: the exact anchors "top", "bottom", "left" and "right" then stretch along their
        // edge, and a given width or height comes last so that it wins.
        if (!is_widget(o)) w = p.w, h = p.h;
        if (a == "top" || a == "bottom") w = p.w;
        if (a == "left" || a == "right") h = p.h;
        if (l.width > 0) w = l.width;
        if (l.height > 0) h = l.height;
        // x and y shift the result from the anchored spot. A 320 x 56 button anchored to the
        // bottom right of a 1000 x 600 parent at the origin, with x and y of -20, lands at (660,
        // 524).
        return {p.x + ax * (p.w - w) + l.x, p.y + ay * (p.h - h) + l.y, w, h};
    }

    // Widgets without a Layout share the rectangle: a centred column (several when one does
    // not fit), or a centred row (several when one does not fit).
    void flow(const std::vector<SceneObject*>& items, UiRect r, bool row,
              std::map<SceneObject*, UiRect>& placed) {
        // Works in four steps: measure the items, break them into lines, find one scale at which
        // everything fits, then centre and place. Past this test there is at least one item.
        if (items.empty()) return;
        constexpr float gap = 10, pad = 12;
        std::vector<std::pair<float, float>> sizes;
        for (auto* o : items) {
            float w, h;
            kind_size(*o, w, h);
            sizes.emplace_back(w, h);
        }
        // Along: the flow direction; across: the other one.
        auto along = [&](size_t i) { return row ? sizes[i].first : sizes[i].second; };
        auto across = [&](size_t i) { return row ? sizes[i].second : sizes[i].first; };
        float room_along = (row ? r.w : r.h) - 2 * pad;
        float room_across = (row ? r.h : r.w) - 2 * pad;
        // Greedy lines.
        std::vector<std::vector<size_t>> lines(1);
        float used = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            float need = along(i) + (lines.back().empty() ? 0 : gap);
            // An item opens a new line when it no longer fits, but a line's first item is accepted
            // whatever its size, so no line stays empty. In a column 200 high the room is 176: two
            // buttons take 56 + 66 = 122, a third would make 188 and starts a second column.
            if (!lines.back().empty() && used + need > room_along) {
                lines.emplace_back();
                used = 0;
                need = along(i);
            }
            lines.back().push_back(i);
            used += need;
        }
        std::vector<float> line_across, line_along;
        float total_across = 0;
        for (const auto& line : lines) {
            float a = 0, l = 0;
            for (size_t i : line) a = std::max(a, across(i)), l += along(i);
            // Gaps lie between items only; size() - 1 cannot wrap round because each line holds an
            // item.
            l += gap * static_cast<float>(line.size() - 1);
            line_across.push_back(a);
            line_along.push_back(l);
            total_across += a;
        }
        total_across += gap * static_cast<float>(lines.size() - 1);
        // One factor shrinks items and gaps alike in both directions, which keeps proportions, and
        // it never enlarges. Two columns of 320 with their gap need 650; in a rectangle 349 wide
        // the room is 325, so fit becomes 0.5.
        float fit = 1;
        if (total_across > room_across && total_across > 0) fit = room_across / total_across;
        // Catches a single item longer than the room, which line breaking cannot help.
        for (float l : line_along)
            if (l > room_along && l > 0) fit = std::min(fit, room_along / l);
        // Centring happens three times: the block of lines across the rectangle here, each line
        // along its direction, and each item across its line.
        float start_across = (room_across - total_across * fit) / 2 + pad;
        float c = start_across;
        for (size_t li = 0; li < lines.size(); ++li) {
            float a = (room_along - line_along[li] * fit) / 2 + pad;
            for (size_t i : lines[li]) {
                float sa = along(i) * fit, sc = across(i) * fit;
                float off = c + (line_across[li] * fit - sc) / 2;
                UiRect q =
                    row ? UiRect{r.x + a, r.y + off, sa, sc} : UiRect{r.x + off, r.y + a, sc, sa};
                placed[items[i]] = q;
                a += sa + gap * fit;
            }
            c += line_across[li] * fit + gap * fit;
        }
    }

    void place(SceneObject& o, UiRect r) {
        UiNode n;
        n.object = &o;
        n.canvas = canvas;
        // Must come before the rectangle is stored and before the children are placed, as they are
        // laid out in the window too.
        if (is_backdrop(o)) r = window;
        n.rect = r;
        n.widget = is_widget(o);
        n.visible = o.active_in_hierarchy();
        // An index rather than a pointer, because out may reallocate as the descendants are
        // appended.
        const size_t first = out.size();
        out.push_back(n);
        std::map<SceneObject*, UiRect> placed;
        std::vector<SceneObject*> flowing;
        auto kids = ordered(o);
        for (auto* ch : kids) {
            const Layout* l = layout_of(*ch);
            if (l && l->anchor == "flow") {
                flowing.push_back(ch);
            } else if (l) {
                placed[ch] = anchored(*ch, *l, r);
            } else if (n.widget) {
                // A button's label fills it; its picture sits at its right end.
                if ((ch->get<Image>() || ch->get<RawImage>()) && !ch->get<Text>()) {
                    // For a button 320 x 56 at the origin the picture is 39.2 square at (272.4,
                    // 8.4), which leaves the same margin at the right, above and below.
                    float s = r.h * 0.7f;
                    placed[ch] = {r.x + r.w - s - r.h * 0.15f, r.y + (r.h - s) / 2, s, s};
                } else {
                    placed[ch] = r;
                }
            } else if (is_widget(*ch)) {
                flowing.push_back(ch);
            } else {
                placed[ch] = r;
            }
        }
        const Layout* own = layout_of(o);
        // Runs after the loop because the flow needs all its items at once to break lines and find
        // the scale. Afterwards each child has an entry in placed.
        flow(flowing, r, own && own->flow == "row", placed);
        for (auto* ch : kids) place(*ch, placed[ch]);
        // Noted after the descendants, so the range covers the whole subtree. A nested dialog is
        // therefore noted before the one around it.
        if (dialogs && n.visible && shows_backdrop(o)) dialogs->emplace_back(first, out.size());
    }
};

// A dialog shown is in front of everything else on the screen, whatever canvas or sub-menu
// holds it: its nodes go after all others (a dialog within a shown one goes along with it),
// so it is drawn last and what it covers takes no clicks.
void dialogs_in_front(std::vector<UiNode>& nodes, std::vector<std::pair<size_t, size_t>> dialogs) {
    if (dialogs.empty()) return;
    // Sorting by first index puts an outer dialog ahead of those nested in it, which the skip
    // below relies on. With 10 nodes and the ranges [2, 5) and [3, 4), nodes 2 to 4 move to the
    // end, the second range is skipped, and the others keep their order.
    std::sort(dialogs.begin(), dialogs.end());
    std::vector<UiNode> behind, front;
    behind.reserve(nodes.size());
    size_t at = 0;
    for (auto [first, last] : dialogs) {
        if (first < at) continue;  // within a dialog already moved
        behind.insert(behind.end(), nodes.begin() + static_cast<std::ptrdiff_t>(at),
                      nodes.begin() + static_cast<std::ptrdiff_t>(first));
        front.insert(front.end(), nodes.begin() + static_cast<std::ptrdiff_t>(first),
                     nodes.begin() + static_cast<std::ptrdiff_t>(last));
        at = last;
    }
    behind.insert(behind.end(), nodes.begin() + static_cast<std::ptrdiff_t>(at), nodes.end());
    behind.insert(behind.end(), front.begin(), front.end());
    nodes = std::move(behind);
}

void place_tree(SceneObject& root, UiRect canvas, std::vector<UiNode>& out,
                std::vector<std::pair<size_t, size_t>>* dialogs) {
    Placer p{out, &root, canvas, dialogs};
    UiRect r = canvas;
    // A root without a Layout gets the whole canvas.
    if (const Layout* l = layout_of(root)) r = Placer::anchored(root, *l, canvas);
    p.place(root, r);
}

void find_canvases(SceneObject& o, UiRect canvas, std::vector<UiNode>& out,
                   std::vector<std::pair<size_t, size_t>>* dialogs) {
    if (is_interface(o)) {
        place_tree(o, canvas, out, dialogs);
        // The search stops here because everything below belongs to this canvas; going on would
        // place those objects twice.
        return;
    }
    for (const auto& ch : o.children()) find_canvases(*ch, canvas, out, dialogs);
}

std::string fmt_rect(const UiRect& r) {
    char b[96];
    std::snprintf(b, sizeof b, "(%g, %g, %g x %g)", std::round(r.x), std::round(r.y),
                  std::round(r.w), std::round(r.h));
    return b;
}

}  // namespace

bool is_widget(const SceneObject& o) {
    return has_type(o, std::begin(kWidgetTypes), std::end(kWidgetTypes));
}

bool is_interface(const SceneObject& o) {
    if (is_widget(o) || o.get<Layout>()) return true;
    // A plain parent of a Text and a Light is not an interface, so the search goes on below it and
    // the Text becomes a canvas of its own.
    return widget_in_tree(o) && !world_in_tree(o);
}

UiRect canvas_rect(int pw, int ph, float* scale) {
    // The smaller ratio makes the reference area fit both ways, and the other direction gains
    // room. A window twice the reference width and three times its height gives a scale of 2 and a
    // canvas 1.5 times the reference height.
    float s = std::min(static_cast<float>(pw) / kReferenceWidth,
                       static_cast<float>(ph) / kReferenceHeight);
    // A window without width or height would otherwise lead to a division by zero below.
    if (s <= 0) s = 1;
    if (scale) *scale = s;
    return {0, 0, static_cast<float>(pw) / s, static_cast<float>(ph) / s};
}

void layout_tree(SceneObject& root, UiRect canvas, std::vector<UiNode>& out) {
    // Laid out in a list of its own, so that the dialog ranges count from 0 and nodes already in
    // out are not reordered.
    std::vector<UiNode> tree;
    std::vector<std::pair<size_t, size_t>> dialogs;
    place_tree(root, canvas, tree, &dialogs);
    dialogs_in_front(tree, std::move(dialogs));
    out.insert(out.end(), tree.begin(), tree.end());
}

std::vector<UiNode> layout_interface(const Runtime& rt, UiRect canvas) {
    std::vector<UiNode> out;
    std::vector<std::pair<size_t, size_t>> dialogs;
    // The canvases share one list of dialogs, so a dialog in the first canvas also ends up in
    // front of the last one.
    for (const auto& r : rt.roots()) find_canvases(*r, canvas, out, &dialogs);
    dialogs_in_front(out, std::move(dialogs));
    return out;
}

namespace {

std::vector<std::string> problems_of(const std::vector<UiNode>& nodes, UiRect canvas,
                                     bool overlaps) {
    std::vector<std::string> problems;
    std::map<const SceneObject*, const UiNode*> by_object;
    // The stored pointers refer to elements of nodes, which must not change while the map is in
    // use.
    for (const auto& n : nodes) by_object[n.object] = &n;
    for (const auto& n : nodes)
        if (n.widget && !n.rect.inside(canvas))
            problems.push_back(n.object->path() + ": outside the canvas " + fmt_rect(canvas) +
                               " at " + fmt_rect(n.rect));
    // Widgets shown together: below a canvas, or below an object hidden in the file (a panel
    // shown later), through objects that are active in the file. A button's label and picture
    // belong to the button.
    for (const auto& group : nodes) {
        if (!overlaps) break;
        const SceneObject* g = group.object;
        // Objects active in the file are reached from their canvas or from the hidden object above
        // them; starting from them as well would report the same pair twice.
        if (g != group.canvas && g->active_self()) continue;
        std::vector<const UiNode*> shown;
        std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
            for (const auto& ch : o.children()) {
                // A hidden child starts a group of its own, so panels that take turns in the same
                // place are not compared with each other.
                if (!ch->active_self()) continue;
                auto it = by_object.find(ch.get());
                if (it == by_object.end()) continue;
                if (it->second->widget) {
                    // A widget drawn below its siblings on purpose is their background.
                    const Layout* l = layout_of(*ch);
                    if (!l || l->order >= 0) shown.push_back(it->second);
                    continue;
                }
                walk(*ch);
            }
        };
        walk(*g);
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->rect.overlaps(shown[j]->rect))
                    problems.push_back(shown[i]->object->path() + " " + fmt_rect(shown[i]->rect) +
                                       " overlaps " + shown[j]->object->path() + " " +
                                       fmt_rect(shown[j]->rect));
    }
    return problems;
}

}  // namespace

std::vector<std::string> layout_problems(const Runtime& rt, UiRect canvas, bool overlaps) {
    return problems_of(layout_interface(rt, canvas), canvas, overlaps);
}

std::vector<std::string> layout_problems(SceneObject& root, UiRect canvas, bool overlaps) {
    std::vector<UiNode> nodes;
    // The search starts at root itself, so a root holding world objects works too. Without a
    // dialog list the nodes stay in placement order, which is enough here because the checks
    // compare rectangles and not depth.
    find_canvases(root, canvas, nodes, nullptr);
    return problems_of(nodes, canvas, overlaps);
}

}  // namespace engine

using engine::Layout;
CURBSIDE_COMPONENT(Layout)
