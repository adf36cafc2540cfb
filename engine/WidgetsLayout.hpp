// Where interface widgets sit on the screen. A scene gives an object a `Layout` component to
// place it (an anchor in its parent's rectangle, an offset and a size, its draw order and how
// its own children flow); objects without one are placed by the automatic layout. Positions
// are in reference units of a 1280x720 screen: a larger or smaller window scales them, and a
// window of another shape widens or heightens the canvas, never cuts it.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

namespace engine {

class Runtime;
class SceneObject;

class Layout : public Component {
  public:
    // "center", "top", "bottom", "left", "right", "top-left", "top-right", "bottom-left",
    // "bottom-right", "fill" (the whole parent rectangle, less the offsets as margins), "flow"
    // (placed in the parent's flow with the widgets that have no Layout, at this size) or
    // "backdrop" (the whole window, whatever the parent's rectangle: a dialog's dimming
    // picture, which makes its parent modal).
    std::string anchor = "center";
    float x = 0, y = 0;  // offset from the anchor point; y grows downwards
    float width = 0,
          height = 0;  // 0: the parent's span along a stretched side, else the kind's own size
    int order = 0;     // draw order among siblings: higher on top; ties keep file order
    std::string flow = "column";  // children without a Layout: "column" or "row"
    static void describe(Schema<Layout>& s);
};

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
    bool overlaps(const UiRect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    bool inside(const UiRect& o, float slack = 0.5f) const {
        return x >= o.x - slack && y >= o.y - slack && x + w <= o.x + o.w + slack &&
               y + h <= o.y + o.h + slack;
    }
};

inline constexpr float kReferenceWidth = 1280, kReferenceHeight = 720;

// One placed interface object, in draw order (parents before children, lower orders first).
struct UiNode {
    SceneObject* object = nullptr;
    SceneObject* canvas = nullptr;  // the interface root it belongs to
    UiRect rect;                    // reference units
    bool widget = false;            // carries a widget component of its own
    bool visible = false;           // active in the hierarchy
};

// True for an object carrying a Text, Button, Slider, Image, RawImage, InputField, Dropdown or
// Toggle.
bool is_widget(const SceneObject& o);
// An interface object: a widget, or an object with a Layout, or one whose objects below hold
// widgets and nothing of the world (colliders, bodies, meshes, lights, world sprites and texts).
bool is_interface(const SceneObject& o);

// The canvas of a window of the given pixel size, in reference units, and the scale from
// reference units to pixels.
UiRect canvas_rect(int pixel_width, int pixel_height, float* scale = nullptr);

// Lays out every interface object of the loaded scenes (inactive ones too, where they would be
// when shown) on a canvas of the given size in reference units. A dialog (an object with a
// child anchored as "backdrop") is modal wherever it sits: while it and its backdrop are
// shown its objects come after all others, so it is drawn over every canvas and nothing
// behind it takes a click.
std::vector<UiNode> layout_interface(const Runtime& rt, UiRect canvas);
// The same for one object tree (a template instance, a scene root).
void layout_tree(SceneObject& root, UiRect canvas, std::vector<UiNode>& out);

// Layout problems of the loaded scenes on a canvas: widgets that reach outside the canvas and
// (with overlaps) widgets shown together that overlap. One line each, naming the objects.
std::vector<std::string> layout_problems(const Runtime& rt, UiRect canvas, bool overlaps = true);
std::vector<std::string> layout_problems(SceneObject& root, UiRect canvas, bool overlaps = true);

}  // namespace engine
