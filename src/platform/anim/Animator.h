// An animation state machine on an object, driven by named parameters
// (triggers, booleans, floats, integers) and layer weights. Clips raise
// events that call methods by name on the behaviours of the same object.
//
// The controller (assets/anim/<controller>.json, see docs/DATA_FORMAT.md)
// is loaded on first use. The animation system steps every enabled animator
// once per frame, after the updates and the due timers, by the frame's game
// time (so nothing moves at time scale 0). One step of a layer:
//   1. transitions: those from any state, then those of the current state,
//      in file order; the first whose conditions all hold (and whose exit
//      time is reached) is taken, and it consumes the triggers it tested.
//      At most one transition per layer per step.
//   2. playback: the state's time advances by dt x speed; every clip event
//      whose time is crossed is raised, on every layer, whatever its weight.
//   3. root motion of the state (forward speed and turn rate) is summed
//      over the layers by weight.
// Then the poses of the clips are put on the named child objects, and the
// root motion is either applied to the object's transform (applyRootMotion)
// or handed to the behaviours of the object that override onAnimatorMove()
// (they read deltaPosition()/deltaRotation() and move the object themselves).
// Finally the events of the step are raised in layer order, then time order.
//
// A trigger stays set until a transition consumes it (or resetTrigger).
// A disabled animator keeps its parameters but neither advances nor raises
// events. Parameters can be set and read whether or not it is enabled.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Engine.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/PoseTargets.h"

namespace engine {

class Animator : public Behaviour {
    VT_COMPONENT(Animator)
public:
    Animator() = default;
    ~Animator() override;

    // Name of the controller asset (assets/anim/<name>.json).
    std::string controller;
    bool applyRootMotion = false;

    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool getTrigger(const std::string& name) const;
    void setBool(const std::string& name, bool v);
    bool getBool(const std::string& name) const;
    void setFloat(const std::string& name, float v);
    float getFloat(const std::string& name) const;
    void setInteger(const std::string& name, int v);
    int getInteger(const std::string& name) const;
    // Weights lie in 0..1. Layer 0 starts at 1, the others at their
    // controller weight. Events are raised whatever the weight; the weight
    // scales root motion and poses.
    void setLayerWeight(int layer, float w);
    float getLayerWeight(int layer) const;
    // Plays a state by name on a layer from a normalised time (0 = start,
    // 1 = end of one pass); layer -1 takes the first layer that has the state.
    // An empty name restarts the layer's current state. The state is entered
    // at once; its events from that time on are raised by the next steps.
    void play(const std::string& state, int layer = 0, float normalizedTime = 0.0f);

    // ---- queries -----------------------------------------------------------
    bool hasController() const;
    const AnimatorController* controllerData() const;
    int layerCount() const;
    int layerIndex(const std::string& layerName) const;  // -1 if absent
    // The current state of a layer ("" without a controller).
    const std::string& currentState(int layer = 0) const;
    bool isInState(const std::string& state, int layer = 0) const;
    // Time in the current state as a fraction of its length; grows past 1
    // on a looping state (2.5 = halfway through the third pass).
    float normalizedTime(int layer = 0) const;
    float stateLength(int layer = 0) const;
    // Root motion of the last step, in world space (position) and as a turn.
    Vec3 deltaPosition() const { return deltaPosition_; }
    Quat deltaRotation() const { return deltaRotation_; }

    // ---- animation system side ---------------------------------------------
    void onEnable() override;
    void onDisable() override;
    // Advances the state machine by dt seconds of game time (see the top of this file).
    void step(float dt);

private:
    struct LayerRun {
        int state = -1;
        double time = 0;       // seconds of clip time since the state was entered
        double prevTime = 0;   // before the last advance
        bool fresh = true;     // just entered: events at the start time are raised
    };
    struct Value {
        bool b = false;
        float f = 0;
        int i = 0;
    };

    bool ensureLoaded() const;
    void bind(std::shared_ptr<const AnimatorController> c);
    void enter(int layer, int state, float normalizedTime);
    bool conditionsHold(const AnimTransition& t) const;
    bool exitReached(const LayerRun& run, const AnimState& s, float exitTime) const;
    // The declared parameter `name` of `type`, or -1 (after a warning, once per name).
    int param(const std::string& name, AnimParamType type) const;
    void warnOnce(const std::string& key, const std::string& text) const;
    std::string describe() const;

    // Loaded lazily, hence mutable (queries may load the controller).
    mutable std::shared_ptr<const AnimatorController> data_;
    mutable std::string loadedName_;
    mutable bool loadTried_ = false;
    mutable std::vector<Value> values_;
    mutable std::vector<LayerRun> layers_;
    mutable std::unordered_set<std::string> warned_;
    PoseTargets tracks_;
    std::vector<const AnimEvent*> pendingEvents_;
    Vec3 deltaPosition_;
    Quat deltaRotation_;
    int systemIndex_ = -1;
    friend class AnimationSystem;

protected:
    // Parameters set without a controller, or not declared by it.
    mutable std::unordered_map<std::string, bool> triggers_;
    mutable std::unordered_map<std::string, bool> bools_;
    mutable std::unordered_map<std::string, float> floats_;
    mutable std::unordered_map<std::string, int> ints_;
    mutable std::vector<float> layerWeights_{1.0f};
};

}  // namespace engine
