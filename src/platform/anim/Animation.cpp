/*
 * Plays one looping clip of a controller asset on its object. ensureLoaded() turns the two names
 * into a shared controller and a pointer to a clip inside it, and step() relies on both. Enabling
 * puts the component on the AnimationSystem's list, whose pass calls step(): it advances time_,
 * writes the poses, then raises the crossed events. play() and stop() only set playing_, time_ and
 * fresh_, so their effect shows at the next step.
 */
#include "platform/anim/Animation.h"

#include "platform/Log.h"
#include "platform/anim/AnimationSystem.h"

namespace engine {

// The system's list holds plain pointers, so a player that is still registered must take itself
// off before it is gone.
Animation::~Animation() {
    if (systemIndex_ >= 0 && Engine::exists())
        if (auto* s = Engine::current().system<AnimationSystem>()) s->remove(this);
}

void Animation::awake() { playing_ = playAutomatically; }

void Animation::onEnable() {
    if (auto* s = Engine::current().system<AnimationSystem>()) s->add(this);
}

void Animation::onDisable() {
    if (auto* s = Engine::current().system<AnimationSystem>()) s->remove(this);
}

std::string Animation::describe() const {
    return "clip player on '" + gameObject().name() + "' (controller '" + controller + "', clip '" + clip + "')";
}

bool Animation::ensureLoaded() const {
    // A failed load is remembered as well: it returns false without another warning until either
    // name changes.
    if (loadTried_ && loadedName_ == controller && loadedClip_ == clip) return clip_ != nullptr;
    loadTried_ = true;
    loadedName_ = controller;
    loadedClip_ = clip;
    clip_ = nullptr;
    data_.reset();
    if (controller.empty()) {
        Log::warning(describe() + ": no controller named");
        return false;
    }
    auto* sys = Engine::current().system<AnimationSystem>();
    data_ = sys ? sys->controller(controller) : AnimatorController::load(controller);
    if (!data_) return false;
    int index = -1;
    if (!clip.empty()) {
        index = data_->findClip(clip);
    } else if (!data_->layers.empty()) {
        const AnimLayer& base = data_->layers.front();
        // A default state without a clip leaves index negative and ends in the warning below.
        index = base.states[static_cast<size_t>(base.defaultState)].clip;
    } else if (data_->clips.size() == 1) {
        index = 0;
    }
    if (index < 0) {
        Log::warning(describe() + ": " + (clip.empty() ? "no clip to play (name one)" : "no such clip"));
        return false;
    }
    clip_ = &data_->clips[static_cast<size_t>(index)];
    const_cast<PoseTargets&>(poses_).reset(data_->trackPaths.size());
    return true;
}

const AnimClip* Animation::currentClip() const { return ensureLoaded() ? clip_ : nullptr; }

void Animation::play() {
    playing_ = true;
    time_ = 0;
    fresh_ = true;
}

void Animation::stop() {
    playing_ = false;
    time_ = 0;
    fresh_ = true;
}

bool Animation::isPlaying() const { return playing_ && isActiveAndEnabled(); }

void Animation::step(float dt) {
    if (!playing_ || !(dt > 0) || !ensureLoaded()) return;
    std::shared_ptr<const AnimatorController> keep = data_;
    const AnimClip& c = *clip_;
    const double from = time_;
    // time_ is not wrapped here: with length 1, a step of 0.2 from 0.9 gives 1.1, and wrapClipTime
    // brings that into the clip for the poses. A negative speed counts as 0.
    const double to = from + static_cast<double>(dt) * std::max(0.0f, speed);
    std::vector<const AnimEvent*> events;
    c.crossedEvents(from, to, fresh_, c.length, /*loop=*/true, events);
    time_ = to;
    fresh_ = false;
    if (!c.poses.empty()) {
        poses_.begin();
        poses_.blend(transform(), *keep, c, wrapClipTime(time_, c.length, true), 1.0f, [this] { return describe(); });
        poses_.write();
    }
    const Handle self = handle();
    // A receiver may disable, stop or destroy this player, so it is looked up afresh before each
    // event, and the remaining events lapse.
    for (const AnimEvent* e : events) {
        auto* me = static_cast<Animation*>(resolveComponent(self));
        if (!me || me->isDestroyed() || !me->isActiveAndEnabled() || !me->playing_) break;
        if (!AnimationSystem::raiseEvent(me->gameObject(), *e))
            Log::warning(me->describe() + ": animation event '" + e->function + "' has no receiver");
    }
}

}  // namespace engine

using engine::Animation;

VT_REGISTER(Animation, 0) {
    c.field("controller", &Animation::controller);
    c.field("clip", &Animation::clip);
    c.field("speed", &Animation::speed);
    c.field("playAutomatically", &Animation::playAutomatically);
}
