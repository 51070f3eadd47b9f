// The rectangle of a widget, a component next to the object's Transform.
//
// Units: a screen-space canvas measures its widgets in canvas units, which
// are screen pixels divided by the canvas scale factor (see Canvas); a
// world-space canvas measures them in the canvas object's local units.
// Rectangles have their origin bottom-left, x right, y up (the screen
// convention of the camera projection).
//
// Layout: the anchors (0..1 of the parent rectangle, min and max corner)
// give an anchor box inside the parent; the widget is `sizeDelta` larger
// than that box, and its pivot (0..1 of its own size) sits `anchoredPosition`
// away from the matching point of the anchor box. With both anchors at the
// same point this is "a box of size sizeDelta whose pivot is anchoredPosition
// from the anchor"; with anchors (0,0)-(1,1) and sizeDelta 0 it fills the
// parent. Objects under a canvas without a RectTransform take their parent's
// rectangle.
//
// Safe area: a phone's notch, camera hole and rounded corners hide strips of
// the screen (Screen::safeInsets()). A widget with `insideSafeArea` lays out
// in the part of its parent that they leave, so controls and read-outs at
// the edges stay clear of them; backgrounds leave it off and run under. On a
// root canvas it holds for the whole canvas.
#pragma once

#include "platform/Engine.h"

namespace engine {

class Canvas;

struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;  // bottom-left corner and size
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Half-open on the top and right edges, so touching rectangles never both hit.
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    UiRect scaled(float s) const { return {x * s, y * s, width * s, height * s}; }
};

// A widget's own turn and scale on screen, as a 2D affine map of points:
// x' = a x + c y + tx, y' = b x + d y + ty. A widget turns and scales about
// its pivot by its object's local rotation (seen along the view axis: a turn
// about Z spins it, counter-clockwise for positive angles; a turn about X or
// Y squashes it like a card flipping) and the X and Y of its local scale;
// children go with their parent.
struct UiTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This map after `first` (first applied, then this).
    UiTransform operator*(const UiTransform& first) const;
    // The map back; false (and *out untouched) for a map that squashes the
    // plane to a line.
    bool inverse(UiTransform* out) const;
    // A widget's turn and scale (its object's local rotation and scale) about `pivot`.
    static UiTransform about(Vec2 pivot, const Quat& rotation, const Vec3& scale);
};

class RectTransform : public Component {
    VT_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    Vec2 anchoredPosition{0, 0};
    bool insideSafeArea = false;

    // In canvas units (see the top of this file).
    UiRect canvasRect() const;
    // In screen pixels; for a widget on a world-space canvas, the canvas rect
    // (in the canvas object's local units).
    UiRect screenRect() const;
    // Where the pivot is, in screen pixels.
    Vec2 screenPosition() const;
    // Moves the widget (its anchored position) so that its pivot sits at `px`.
    void setScreenPosition(Vec2 px);
    bool containsScreenPoint(Vec2 px) const { return screenRect().contains(px); }
    // The scale factor of its canvas (1 without one).
    float scaleFactor() const;

    // This widget's rectangle inside a parent rectangle (same units).
    UiRect layoutIn(const UiRect& parent) const;

    // The RectTransform of `go`, or nullptr (a class-record look-up, for the per-frame walks).
    static RectTransform* of(const GameObject& go);

    // The rectangle of `go` in canvas units: its RectTransform's, or its
    // parent's when it has none. The top-level canvas object is the whole canvas.
    static UiRect rectOf(const GameObject& go);
    // One step of that: the rectangle of `go` in its parent's `parentRect`,
    // under the root canvas `root` (the canvas' own walks over the tree).
    static UiRect rectIn(const GameObject& go, const Canvas* root, const UiRect& parentRect);
};

}  // namespace engine
