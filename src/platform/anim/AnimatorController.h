// Animation controllers: the data an Animator plays (assets/anim/<name>.json,
// described in docs/DATA_FORMAT.md, "Animation controllers").
//
// A controller declares its parameters (triggers, booleans, floats,
// integers with defaults), its clips (length, loop flag, events at times,
// optional keyed poses of named child objects) and its layers. Each layer is
// a state machine: states play a clip at a speed, optionally with root motion
// (a forward speed and a turn rate, constant or keyed over the clip), and
// transitions lead from one state, or from any state, to another when all
// their conditions hold and, optionally, once an exit time is reached.
//
// Controllers are immutable once loaded and shared by every animator that
// names them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Math.h"
#include "platform/Reflection.h"

namespace engine {

enum class AnimParamType { Trigger, Bool, Float, Int };
const char* animParamTypeName(AnimParamType t);

struct AnimParam {
    std::string name;
    AnimParamType type = AnimParamType::Trigger;
    bool b = false;   // default of a bool (triggers start unset)
    float f = 0;      // default of a float
    int i = 0;        // default of an int
};

// A method called by name on the behaviours of the animator's object when
// playback crosses `time` (seconds into the clip).
struct AnimEvent {
    float time = 0;
    std::string function;
    Arg arg;
};

// A value keyed over clip time, linearly interpolated; a constant when it has no keys.
struct AnimCurve {
    float constant = 0;
    std::vector<std::pair<float, float>> keys;  // (time, value), ascending
    bool isZero() const { return keys.empty() && constant == 0; }
    float sample(float t) const;
};

// Keyed local pose of one child object (a path below the animator's object,
// or "." for the animator's object itself).
struct PoseTrack {
    std::string path;
    int target = 0;  // index of the path in AnimatorController::trackPaths
    std::vector<std::pair<float, Vec3>> position;  // (time, local position)
    std::vector<std::pair<float, Quat>> rotation;  // (time, local rotation)
    std::vector<std::pair<float, Vec3>> scale;     // (time, local scale)
    Vec3 samplePosition(float t) const;
    Quat sampleRotation(float t) const;
    Vec3 sampleScale(float t) const;
};

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimEvent> events;  // ascending by time
    std::vector<PoseTrack> poses;

    // Appends to `out` the events that playback crosses moving from `from`
    // to `to` (seconds since the state was entered, not wrapped; `to` >=
    // `from`) over a pass of `passLength` seconds, repeated when `loop`.
    // Each event fires once per pass over its time; the very start is
    // included only when `includeStart` (the state was just entered).
    void crossedEvents(double from, double to, bool includeStart, double passLength, bool loop,
                       std::vector<const AnimEvent*>& out) const;
};

// Time within one pass (0..length) at `t` seconds since a state was entered.
float wrapClipTime(double t, float length, bool loop);

enum class AnimConditionKind { Trigger, BoolEquals, FloatGreater, FloatLess, IntEquals, IntNotEquals, IntGreater, IntLess };

struct AnimCondition {
    AnimConditionKind kind = AnimConditionKind::Trigger;
    int param = -1;  // index into AnimatorController::params
    bool b = false;
    float f = 0;
    int i = 0;
};

struct AnimTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;  // state index, or kAnyState
    int to = 0;
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 0;   // normalised time of the source state
    float offset = 0;     // normalised time at which the target state starts
    bool toSelf = false;  // an any-state transition may re-enter the state it leads to
};

struct AnimState {
    std::string name;
    int clip = -1;  // index into AnimatorController::clips; -1: an empty state
    float length = 1;
    bool loop = false;
    float speed = 1;
    int speedParam = -1;  // float parameter multiplying `speed`, or -1
    bool rootMotion = false;
    AnimCurve forward;  // units per second along the object's forward axis
    AnimCurve turn;     // degrees per second about the up axis
    std::vector<int> transitions;  // indices into AnimLayer::transitions, in file order
};

struct AnimLayer {
    std::string name;
    float weight = 1;
    int defaultState = 0;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    std::vector<int> anyStateTransitions;  // checked before those of the current state
    int findState(std::string_view name) const;
};

class AnimatorController {
public:
    std::string name;  // asset name ("hero" for assets/anim/hero.json)
    std::string file;  // where it was read from (for messages)
    std::vector<AnimParam> params;
    std::vector<AnimClip> clips;
    std::vector<AnimLayer> layers;
    std::vector<std::string> trackPaths;  // distinct child paths that clips pose

    int findParam(std::string_view n) const;
    int findClip(std::string_view n) const;
    int findLayer(std::string_view n) const;

    // Reads a controller from its JSON description. On errors returns null
    // and appends one message per error to `errors`, each naming the file and
    // the place (parameter, clip, layer, state, transition, field).
    static std::shared_ptr<const AnimatorController> parse(const nlohmann::json& data, const std::string& name,
                                                           const std::string& file, std::vector<std::string>& errors);
    // Reads assets/anim/<name>.json of the running engine; null with the
    // errors logged when it is missing or broken.
    // `name` must be a valid asset name (SceneManager::validAssetName).
    static std::shared_ptr<const AnimatorController> load(const std::string& name);

private:
    std::unordered_map<std::string, int> paramIndex_, clipIndex_;
};

}  // namespace engine
