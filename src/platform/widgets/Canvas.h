// The root of a tree of widgets.
//
// Screen space (the default): the canvas covers the screen. It is laid out in
// canvas units at `referenceResolution` and scaled to Screen::width()/height()
// by scaleFactor(): the width ratio, the height ratio, or a blend of the two
// in log space set by `matchWidthOrHeight` (0 = match width, 1 = match height).
//
// World space: the canvas is a flat panel in the 3D scene (a health bar
// floating over a character). Its widgets are laid out in the canvas object's local
// units (x right, y up, in its local XY plane) around its RectTransform's
// pivot; the object's Transform places, turns and scales it in the world.
// World-space canvases are drawn, never hit by the pointer.
//
// A widget's object turns and scales it about its pivot (its local rotation
// and the X and Y of its local scale, see UiTransform), with its children;
// it is drawn so and hit where it is drawn. Its rectangle, and so the layout
// of its children, stays as laid out.
//
// Draw order is hierarchy order (parent before children, children in order),
// so later widgets lie on top; screen-space canvases are stacked by
// `sortingOrder`, then by their order among the scene roots. A canvas nested
// under another is just part of the outer canvas' tree.
#pragma once

#include "platform/widgets/NamedEnum.h"
#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/RectTransform.h"

namespace engine {

class Graphic;

// One widget to draw, in order (the renderer's input).
struct UiDrawItem {
    const Graphic* graphic = nullptr;
    const Canvas* canvas = nullptr;
    UiRect rect;        // screen pixels (screen space) or canvas-local units (world space)
    Color color;        // the final tint (Graphic::displayColor())
    UiTransform transform;  // the turn and scale of the widget and its parents, in the units of `rect`
};

class Canvas : public Behaviour {
    VT_COMPONENT(Canvas)
public:
    enum class RenderMode { ScreenSpace = 0, WorldSpace = 1 };
    RenderMode renderMode = RenderMode::ScreenSpace;
    Vec2 referenceResolution{1280, 720};  // 0 in either: one canvas unit is one pixel
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;

    bool isWorldSpace() const { return renderMode == RenderMode::WorldSpace; }
    // Pixels per canvas unit (1 in world space).
    float scaleFactor() const;
    // The canvas' own rectangle in canvas units.
    UiRect canvasArea() const;
    // The part of it the device shows whole, clear of the notch and the
    // rounded corners (Screen::safeInsets()); all of it in world space.
    UiRect safeArea() const;
    // Not nested under another canvas.
    bool isRootCanvas() const;

    // The whole screen in pixels.
    static UiRect screenArea();
    // The outermost canvas above `go` (or on it); nullptr when none.
    static Canvas* rootCanvasOf(const GameObject& go);
    // Live root canvases, bottom to top.
    static std::vector<Canvas*> rootCanvases();
    // Whether the widget on `go` can be seen: its object active, its root
    // canvas (if any) enabled, and, if it has graphics, one of them enabled.
    static bool isShown(const GameObject& go);
    // Every visible graphic, in draw order (bottom first).
    static void collectDrawList(std::vector<UiDrawItem>& out);
    // The topmost visible graphic that takes touches at `px` (screen-space
    // canvases only); nullptr when the point hits no widget.
    static Graphic* raycast(Vec2 px);

    void onEnable() override;
    void onDisable() override;

private:
    static std::vector<Canvas*>& enabledCanvases();
    static std::vector<Canvas*> sortRootCanvases();  // rootCanvases() afresh
};

}  // namespace engine

VT_NAMED_ENUM(engine::Canvas::RenderMode, "ScreenSpace", "WorldSpace")
