// Pointer dispatch: fingers and the mouse reach the widgets here.
//
// The window host (and the test driver) report pointer events as they come;
// they are queued and dispatched in order at the start of the next frame
// (the input step, before first-frame set-ups). Each pointer is independent:
// a thumb on the joystick and another finger on the fire button at once.
//
//   down(id, px)  the topmost widget under px that takes touches is hit; the
//                 first handler on it or its ancestors gets onPointerEnter,
//                 onPointerDown and owns the pointer from then on.
//   move(id, px)  the owner gets onDrag; the widget under the pointer changing
//                 sends onPointerExit / onPointerEnter (the owner too, so a
//                 held button can let go when the finger slides off it).
//   up(id, px)    the owner gets onPointerUp, then onPointerClick if the
//                 pointer is still over it.
//   cancelAll()   every owner gets onPointerUp with `canceled` set, no clicks.
//                 This also happens at once when the application is paused
//                 (focus lost, an advert took the screen) and when the scene
//                 is unloaded.
//
// A pointer whose owner is hidden (object inactive, handler disabled, or
// every graphic on its object disabled) or destroyed is released for it at
// the next frame with a canceled onPointerUp; handlers also release
// themselves when disabled, so nothing stays pressed.
#pragma once

#include <map>
#include <vector>

#include "platform/Engine.h"
#include "platform/input/PointerEvent.h"

namespace engine {

class PointerInput : public System {
public:
    // Queue an event for the next frame (no-ops without an engine).
    static void down(int id, Vec2 px);
    static void move(int id, Vec2 px);
    static void up(int id, Vec2 px);
    static void up(int id);  // at its last position
    static void cancelAll();

    static bool isDown(int id);
    static Vec2 position(int id);
    // The handler that owns the pointer (nullptr when none or not down).
    static Behaviour* owner(int id);
    // Pointers currently down.
    static int pressedCount();

    void onFrameStart() override;
    void onSceneUnload() override;
    void onApplicationPause(bool paused) override;

private:
    enum class Kind { Down, Move, Up, CancelAll };
    struct Queued {
        Kind kind;
        int id;
        Vec2 px;
        bool atLast = false;
    };
    struct Pointer {
        bool down = false;
        Vec2 pos, pressPos;
        Ref<Behaviour> owner;  // took the press
        Ref<Behaviour> hover;  // handler under the pointer
    };
    static PointerInput* instance();
    void dispatch(const Queued& q);
    void releaseHidden();
    PointerEvent eventFor(int id, const Pointer& p, Vec2 delta) const;

    std::vector<Queued> queue_;
    std::vector<Queued> work_;
    std::map<int, Pointer> pointers_;
};

// The handler of a widget: the first live PointerHandler behaviour on `go` or
// its ancestors up to its root canvas.
Behaviour* pointerHandlerOf(GameObject* go);

}  // namespace engine
