// The simple clip player of props: plays one looping clip of a controller
// asset while it is enabled. Switching the component off holds the clip
// where it is; switching it on again carries on from there. The clip's
// events and poses work as under an Animator.
#pragma once

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/PoseTargets.h"

namespace engine {

class Animation : public Behaviour {
    VT_COMPONENT(Animation)
public:
    Animation() = default;
    ~Animation() override;

    std::string controller;  // the asset that holds the clip (assets/anim/<name>.json)
    // The clip's name; empty: the clip of the first layer's default state,
    // or the asset's only clip.
    std::string clip;
    float speed = 1.0f;
    bool playAutomatically = true;

    // Starts the clip from its beginning; stop() halts it at its beginning.
    void play();
    void stop();
    // Playing and enabled on an active object.
    bool isPlaying() const;
    float time() const { return static_cast<float>(time_); }  // seconds since the clip started
    const AnimClip* currentClip() const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void step(float dt);

private:
    bool ensureLoaded() const;
    std::string describe() const;

    mutable std::shared_ptr<const AnimatorController> data_;
    mutable const AnimClip* clip_ = nullptr;
    mutable std::string loadedName_, loadedClip_;
    mutable bool loadTried_ = false;
    PoseTargets poses_;
    double time_ = 0;
    bool playing_ = false;
    bool fresh_ = true;
    int systemIndex_ = -1;
    friend class AnimationSystem;
};

}  // namespace engine
