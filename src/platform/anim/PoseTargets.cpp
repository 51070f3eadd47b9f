/*
 * Turns the poses of the playing clips into local transforms of the children they name. A step is
 * begin(), then blend() for each clip, then write(), all working on the same slots, picked by the
 * track's target index. reset() must first have sized the slots for the controller, as blend()
 * indexes them directly.
 */
#include "platform/anim/PoseTargets.h"

#include "platform/Log.h"

namespace engine {

void PoseTargets::begin() {
    for (Slot& s : slots_) {
        s.position = s.restPosition;
        s.rotation = s.restRotation;
        s.scale = s.restScale;
    }
}

void PoseTargets::blend(Transform& root, const AnimatorController& c, const AnimClip& clip, float t, float w,
                        const std::function<std::string()>& who) {
    if (w <= 0) return;
    for (const PoseTrack& track : clip.poses) {
        Slot& s = slots_[static_cast<size_t>(track.target)];
        // Looked up on first use and again when a bound child is gone; a path marked missing is
        // not tried again until reset().
        if (s.status == 0 || (s.status == 1 && !s.target)) {
            Transform* tr = track.path == "." ? &root : root.find(track.path);
            if (!tr) {
                if (s.status == 0)
                    Log::warning(who() + ": clip '" + clip.name + "' poses '" + c.trackPaths[static_cast<size_t>(track.target)] +
                                 "', but there is no such child of '" + root.gameObject().name() + "'");
                s.status = 2;
                continue;
            }
            s.target = tr;
            s.restPosition = s.position = tr->localPosition();
            s.restRotation = s.rotation = tr->localRotation();
            s.restScale = s.scale = tr->localScale();
            s.status = 1;
        }
        if (s.status != 1) continue;
        if (!track.position.empty()) {
            // Calls blend over each other, so their order counts: from rest 0, a clip at 10 and
            // then one at 20, both at weight 0.5, give 5 and then 12.5. Full weight replaces what
            // was there.
            s.position = w >= 1 ? track.samplePosition(t) : Vec3::lerp(s.position, track.samplePosition(t), w);
            s.movedPosition = true;
        }
        if (!track.rotation.empty()) {
            s.rotation = w >= 1 ? track.sampleRotation(t) : Quat::slerp(s.rotation, track.sampleRotation(t), w);
            s.movedRotation = true;
        }
        if (!track.scale.empty()) {
            s.scale = w >= 1 ? track.sampleScale(t) : Vec3::lerp(s.scale, track.sampleScale(t), w);
            s.movedScale = true;
        }
    }
}

void PoseTargets::write() {
    for (Slot& s : slots_) {
        if (s.status != 1) continue;
        Transform* tr = s.target.get();
        if (!tr) continue;
        // A child goes back to rest once no clip poses it; until it has been
        // posed once it is left alone.
        if (s.movedPosition && tr->localPosition() != s.position) tr->setLocalPosition(s.position);
        if (s.movedRotation && !(tr->localRotation() == s.rotation)) tr->setLocalRotation(s.rotation);
        if (s.movedScale && tr->localScale() != s.scale) tr->setLocalScale(s.scale);
    }
}

}  // namespace engine
