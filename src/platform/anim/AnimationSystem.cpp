/*
 * Runs the frame's animation pass and delivers clip events. Enabled components sit in two step
 * lists; onAnimate() steps the state machines first, then the clip players, and their step() calls
 * back into raiseEvent() for the events it crossed. Controllers are shared by name through one
 * cache, which keeps a failed load as null.
 */
#include "platform/anim/AnimationSystem.h"

#include "platform/anim/Animation.h"
#include "platform/anim/Animator.h"

namespace engine {

void AnimationSystem::onAnimate(double dt) {
    // Game time: at time scale 0 nothing advances, and no event is raised.
    if (!(dt > 0)) return;
    const float fdt = static_cast<float>(dt);
    animators_.each([fdt](Animator* a) { a->step(fdt); });
    animations_.each([fdt](Animation* a) { a->step(fdt); });
}

void AnimationSystem::add(Animator* a) { animators_.add(a); }
void AnimationSystem::remove(Animator* a) { animators_.remove(a); }
void AnimationSystem::add(Animation* a) { animations_.add(a); }
void AnimationSystem::remove(Animation* a) { animations_.remove(a); }

std::shared_ptr<const AnimatorController> AnimationSystem::controller(const std::string& name) {
    auto it = controllers_.find(name);
    if (it != controllers_.end()) return it->second;
    auto c = AnimatorController::load(name);
    controllers_.emplace(name, c);  // a broken file is reported once, not by every animator
    return c;
}

bool AnimationSystem::raiseEvent(GameObject& object, const AnimEvent& event) {
    // Collect first: a receiver may add or remove components.
    Handle receivers[16];
    std::vector<Handle> more;
    size_t n = 0;
    for (auto& c : object.components()) {
        if (c->isDestroyed()) continue;
        const ClassInfo& ci = c->classInfo();
        if (!ci.isBehaviour || !ci.findMethod(event.function)) continue;
        // Order is kept past the array's end: of 18 receivers, 16 go into the array and the last
        // two into more, which is called after it.
        if (n < std::size(receivers)) receivers[n++] = c->handle();
        else more.push_back(c->handle());
    }
    if (n == 0) return false;
    auto call = [&](Handle h) {
        // An earlier receiver may have destroyed this one, so the handle is resolved at the moment
        // of the call.
        Component* c = resolveComponent(h);
        if (c && !c->isDestroyed()) callMethodByName(*c, event.function, event.arg, /*logMissing=*/false);
    };
    for (size_t i = 0; i < n; ++i) call(receivers[i]);
    for (Handle h : more) call(h);
    return true;
}

}  // namespace engine

using engine::AnimationSystem;
VT_SYSTEM(AnimationSystem, 50);
