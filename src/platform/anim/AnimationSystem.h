// The animation part of the engine: steps every enabled Animator (state
// machines) and Animation (the props' single looping clip) once per frame,
// at step 7 of the frame (after the updates and the due timers), by the
// frame's game time; and keeps the loaded controllers, each read once per run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/anim/AnimatorController.h"

namespace engine {

class Animator;
class Animation;

class AnimationSystem : public System {
public:
    void onAnimate(double dt) override;

    // The controller assets/anim/<name>.json, read on first use; null (the
    // errors logged once) when it is missing or broken.
    std::shared_ptr<const AnimatorController> controller(const std::string& name);

    // Raises one clip event: calls its method on every behaviour of `object`
    // that has a method of that name. False when none has it.
    static bool raiseEvent(GameObject& object, const AnimEvent& event);

    size_t animatorCount() const { return animators_.count(); }

    // Animators and clip players register while they are enabled.
    void add(Animator* a);
    void remove(Animator* a);
    void add(Animation* a);
    void remove(Animation* a);

private:
    // Items in the order they were enabled; removal during a pass leaves a
    // hole that the next pass closes, and what is added during a pass is
    // stepped from the next one.
    template <class T>
    class StepList {
    public:
        void add(T* t) {
            if (t->systemIndex_ >= 0) return;
            t->systemIndex_ = static_cast<int>(items_.size());
            items_.push_back(t);
            ++count_;
        }
        void remove(T* t) {
            if (t->systemIndex_ < 0) return;
            items_[static_cast<size_t>(t->systemIndex_)] = nullptr;
            t->systemIndex_ = -1;
            holes_ = true;
            --count_;
        }
        template <class F>
        void each(F&& f) {
            compact();
            const size_t n = items_.size();
            for (size_t i = 0; i < n; ++i)
                if (T* t = items_[i]) f(t);
        }
        size_t count() const { return count_; }

    private:
        void compact() {
            if (!holes_) return;
            size_t w = 0;
            for (T* t : items_)
                if (t) {
                    t->systemIndex_ = static_cast<int>(w);
                    items_[w++] = t;
                }
            items_.resize(w);
            holes_ = false;
        }
        std::vector<T*> items_;
        size_t count_ = 0;
        bool holes_ = false;
    };

    StepList<Animator> animators_;
    StepList<Animation> animations_;
    std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> controllers_;
};

}  // namespace engine
