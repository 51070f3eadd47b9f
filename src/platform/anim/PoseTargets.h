// The child objects that clips pose, for one animated object (the path "."
// poses the object itself: a widget's shake). Each step
// starts every bound child from its rest pose (its local pose when first
// animated), blends in the poses of the playing clips by layer weight, and
// writes the result. Poses are for the eye only: game logic never reads them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/anim/AnimatorController.h"

namespace engine {

class PoseTargets {
public:
    // One slot per distinct child path of the controller.
    void reset(size_t paths) { slots_.assign(paths, Slot{}); }
    bool empty() const { return slots_.empty(); }
    // Starts a step: every bound child goes back to its rest pose.
    void begin();
    // Blends the pose of `clip` at clip time `t` with weight `w` (0..1) into
    // the children of `root`. `who` names the owner in the one warning a
    // missing child gets.
    void blend(Transform& root, const AnimatorController& c, const AnimClip& clip, float t, float w,
               const std::function<std::string()>& who);
    // Puts the blended poses on the children.
    void write();

private:
    struct Slot {
        Ref<Transform> target;
        Vec3 restPosition, position;
        Quat restRotation, rotation;
        Vec3 restScale{1, 1, 1}, scale{1, 1, 1};
        uint8_t status = 0;  // 0 unresolved, 1 bound, 2 missing
        bool movedPosition = false, movedRotation = false, movedScale = false;
    };
    std::vector<Slot> slots_;
};

}  // namespace engine
