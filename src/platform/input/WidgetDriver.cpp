/*
 * Finds widgets by path, checks that a touch would reach them, and plays the touch through
 * PointerInput. Each action first returns the reason when it cannot work, then queues its events
 * and runs frames, because queued events take effect only when a frame starts. Press and joystick
 * drag leave the pointer down, so a release has to follow.
 */
#include "platform/input/WidgetDriver.h"

#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/HoldButton.h"
#include "platform/widgets/Slider.h"

namespace engine {

namespace {
DriveResult fail(std::string_view path, const std::string& why) { return {false, std::string(path) + ": " + why}; }

std::string pathOf(const GameObject& go) {
    std::string p = go.name();
    for (Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

// Handlers of other types count as interactable.
bool interactableOf(Behaviour* h) {
    if (auto* b = dynamic_cast<Button*>(h)) return b->interactable;
    if (auto* b = dynamic_cast<HoldButton*>(h)) return b->interactable;
    if (auto* s = dynamic_cast<Slider*>(h)) return s->interactable;
    return true;
}
}  // namespace

// Splits "Canvas/Pause/Resume" into the root name "Canvas" and the rest "Pause/Resume". Several
// roots may share a name, so a root without the rest of the path is passed over and the next one
// is tried.
GameObject* WidgetDriver::findAny(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* r : engine_.roots()) {
        if (r->isDestroyed() || r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

Vec2 WidgetDriver::centreOf(const GameObject& go) const {
    float s = 1;
    // A rect centre of (100, 50) on a canvas with scale factor 2 is the screen point (200, 100).
    if (Canvas* c = Canvas::rootCanvasOf(go)) s = c->scaleFactor();
    return RectTransform::rectOf(go).scaled(s).center();
}

DriveResult WidgetDriver::canPress(std::string_view path) const {
    GameObject* go = findAny(path);
    if (!go) return fail(path, "no such object");
    if (!go->activeInHierarchy()) {
        // The walk overwrites off at each inactive ancestor, so the message names the topmost one.
        const GameObject* off = go;
        for (Transform* t = &go->transform(); t; t = t->parent())
            if (!t->gameObject().activeSelf()) off = &t->gameObject();
        return fail(path, "hidden (object '" + off->name() + "' is inactive)");
    }
    Canvas* canvas = Canvas::rootCanvasOf(*go);
    if (!canvas || canvas->isWorldSpace()) return fail(path, "not on a screen canvas");
    if (!canvas->isActiveAndEnabled()) return fail(path, "hidden (its canvas '" + canvas->gameObject().name() + "' is disabled)");
    Behaviour* handler = pointerHandlerOf(go);
    if (!handler) return fail(path, "takes no touches (no button, joystick or slider on it or above it)");
    auto graphics = go->getComponents<Graphic>();
    // An object without graphics of its own is not called hidden; the raycast below decides.
    bool anyShown = graphics.empty();
    for (Graphic* g : graphics) anyShown = anyShown || g->enabled();
    if (!anyShown) return fail(path, "hidden (" + graphics.front()->className() + " disabled)");
    if (!interactableOf(handler)) return fail(path, "not interactable");
    Graphic* hit = Canvas::raycast(centreOf(*go));
    if (!hit) return fail(path, "takes no touches (nothing at its centre receives them)");
    // Handlers are compared, not graphics: a label drawn over its own button leads to the same
    // handler and does not cover it.
    if (pointerHandlerOf(&hit->gameObject()) != handler) return fail(path, "covered by '" + pathOf(hit->gameObject()) + "'");
    return {};
}

DriveResult WidgetDriver::press(std::string_view path, int pointer) {
    DriveResult r = canPress(path);
    if (!r) return r;
    PointerInput::down(pointer, centreOf(*findAny(path)));
    engine_.runFrames(1);
    return r;
}

DriveResult WidgetDriver::release(int pointer) {
    if (!PointerInput::isDown(pointer)) return {false, "pointer " + std::to_string(pointer) + " is not down"};
    PointerInput::up(pointer);
    engine_.runFrames(1);
    return {};
}

DriveResult WidgetDriver::click(std::string_view path, int pointer) {
    DriveResult r = canPress(path);
    if (!r) return r;
    Vec2 c = centreOf(*findAny(path));
    PointerInput::down(pointer, c);
    // Both events go into one batch, so the press and the click happen in the same frame.
    PointerInput::up(pointer, c);
    engine_.runFrames(1);
    return r;
}

DriveResult WidgetDriver::hold(std::string_view path, double seconds, int pointer) {
    DriveResult r = press(path, pointer);
    if (!r) return r;
    engine_.runSeconds(seconds);
    // A cancel during the wait may already have ended the press.
    if (PointerInput::isDown(pointer)) release(pointer);
    return r;
}

DriveResult WidgetDriver::dragJoystick(std::string_view path, Vec2 axes, int pointer) {
    GameObject* go = findAny(path);
    Joystick* j = go ? go->getComponent<Joystick>() : nullptr;
    // A missing object passes here so that canPress() can report it.
    if (go && !j) return fail(path, "has no Joystick");
    DriveResult r = canPress(path);
    if (!r) return r;
    Vec2 centre = j->centreOnScreen();
    RectTransform* rt = j->handle.get() ? j->handle.get() : go->getComponent<RectTransform>();
    float scale = rt ? rt->scaleFactor() : 1.0f;
    if (!PointerInput::isDown(pointer)) PointerInput::down(pointer, centreOf(*go));
    // With axes (1, 0), a range of 50 and a scale of 2 the finger goes 100 pixels right of the
    // centre.
    PointerInput::move(pointer, centre + axes * (j->movementRange * scale));
    engine_.runFrames(1);
    return r;
}

DriveResult WidgetDriver::moveTo(Vec2 px, int pointer) {
    if (!PointerInput::isDown(pointer)) return {false, "pointer " + std::to_string(pointer) + " is not down"};
    PointerInput::move(pointer, px);
    engine_.runFrames(1);
    return {};
}

}  // namespace engine
