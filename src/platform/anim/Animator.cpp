/*
 * Runs layered state machines from a shared controller asset and turns them into poses, root
 * motion and events. Parameter access, state queries and step() go through ensureLoaded(), which
 * calls bind() when the controller name has changed. bind() lays out values_, layers_ and
 * layerWeights_ in the controller's own order, so indices from its data are used on them directly.
 * Parameters the controller does not take are kept in maps by name. step() advances the layers one
 * by one, gathering events and motion, and calls other behaviours only after all layers have
 * moved.
 */
#include "platform/anim/Animator.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/anim/AnimationSystem.h"

namespace engine {

namespace {
// Gives currentState() something lasting to return a reference to when there is no state.
const std::string kNoState;

std::string objectPath(const GameObject& go) {
    std::string path = go.name();
    // Parents are put in front while climbing, so a hand under an arm under a body reads
    // body/arm/hand.
    for (Transform* p = go.transform().parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
    return path;
}
}  // namespace

Animator::~Animator() {
    // systemIndex_ is 0 or more only while registered. The engine is tested first because the
    // animator may outlive it.
    if (systemIndex_ >= 0 && Engine::exists())
        if (auto* s = Engine::current().system<AnimationSystem>()) s->remove(this);
}

void Animator::onEnable() {
    if (auto* s = Engine::current().system<AnimationSystem>()) s->add(this);
}

void Animator::onDisable() {
    if (auto* s = Engine::current().system<AnimationSystem>()) s->remove(this);
}

std::string Animator::describe() const {
    return "animator on '" + objectPath(gameObject()) + "' (controller '" + controller + "')";
}

void Animator::warnOnce(const std::string& key, const std::string& text) const {
    // The key decides, not the text. bind() does not clear warned_, so a key used under one
    // controller stays silent under the next.
    if (warned_.insert(key).second) Log::warning(text);
}

// ---------------------------------------------------------------------------
// Controller.

bool Animator::ensureLoaded() const {
    // The outcome is kept for the current name, failure included, so a missing asset costs one
    // attempt. Assigning another name makes the next call bind afresh.
    if (loadTried_ && loadedName_ == controller) return data_ != nullptr;
    loadTried_ = true;
    loadedName_ = controller;
    std::shared_ptr<const AnimatorController> c;
    if (!controller.empty()) {
        auto* sys = Engine::current().system<AnimationSystem>();
        c = sys ? sys->controller(controller) : AnimatorController::load(controller);
    }
    // bind() changes tracks_, which is not mutable, so this const method has to cast.
    const_cast<Animator*>(this)->bind(std::move(c));
    return data_ != nullptr;
}

// Drops the live values, states and pose slots of the previous controller first. With a null
// controller they stay empty, and the setters fall back to the maps.
void Animator::bind(std::shared_ptr<const AnimatorController> c) {
    data_ = std::move(c);
    values_.clear();
    layers_.clear();
    tracks_.reset(0);
    if (!data_) return;
    // Defaults, except for what was set before the controller was known.
    values_.resize(data_->params.size());
    for (size_t i = 0; i < data_->params.size(); ++i) {
        const AnimParam& p = data_->params[i];
        Value& v = values_[i];
        v.b = p.b;
        v.f = p.f;
        v.i = p.i;
        // Moves a value stored by name into its slot and erases it from the map. After
        // setFloat("speed", 2) without a controller, a controller that declares a float "speed"
        // with default 0 starts it at 2. The type must match: if "speed" is declared as an Int,
        // the 2 stays in floats_.
        auto take = [&](auto& map, auto& into) {
            auto it = map.find(p.name);
            if (it == map.end()) return;
            into = it->second;
            map.erase(it);
        };
        switch (p.type) {
            case AnimParamType::Trigger: take(triggers_, v.b); break;
            case AnimParamType::Bool: take(bools_, v.b); break;
            case AnimParamType::Float: take(floats_, v.f); break;
            case AnimParamType::Int: take(ints_, v.i); break;
        }
    }
    layerWeights_.assign(data_->layers.size(), 0.0f);
    layers_.resize(data_->layers.size());
    for (size_t l = 0; l < data_->layers.size(); ++l) {
        layerWeights_[l] = data_->layers[l].weight;
        // enter() indexes layers_, so the resize must come first. It also replaces the initial
        // state of -1, which step() and the queries would otherwise use as an index.
        enter(static_cast<int>(l), data_->layers[l].defaultState, 0);
    }
    tracks_.reset(data_->trackPaths.size());
}

bool Animator::hasController() const { return ensureLoaded(); }
const AnimatorController* Animator::controllerData() const { return ensureLoaded() ? data_.get() : nullptr; }

// ---------------------------------------------------------------------------
// Parameters.

int Animator::param(const std::string& name, AnimParamType type) const {
    // -1 stands for no controller, an unknown name or a wrong type; in each case the callers turn
    // to their map for that type.
    if (!ensureLoaded()) return -1;
    int i = data_->findParam(name);
    if (i < 0) {
        warnOnce("?" + name, describe() + ": no parameter '" + name + "'");
        return -1;
    }
    AnimParamType declared = data_->params[static_cast<size_t>(i)].type;
    if (declared != type) {
        warnOnce("!" + name, describe() + ": parameter '" + name + "' is a " + animParamTypeName(declared) + ", not a " +
                                 animParamTypeName(type));
        return -1;
    }
    return i;
}

// As in the other setters, a value the controller does not take is stored by name: the matching
// getter still returns it, and a later bind() can pick it up.
void Animator::setTrigger(const std::string& n) {
    int i = param(n, AnimParamType::Trigger);
    if (i >= 0) values_[static_cast<size_t>(i)].b = true;
    else triggers_[n] = true;
}
void Animator::resetTrigger(const std::string& n) {
    int i = param(n, AnimParamType::Trigger);
    if (i >= 0) values_[static_cast<size_t>(i)].b = false;
    else triggers_[n] = false;
}
bool Animator::getTrigger(const std::string& n) const {
    int i = param(n, AnimParamType::Trigger);
    if (i >= 0) return values_[static_cast<size_t>(i)].b;
    auto it = triggers_.find(n);
    return it != triggers_.end() && it->second;
}
void Animator::setBool(const std::string& n, bool v) {
    int i = param(n, AnimParamType::Bool);
    if (i >= 0) values_[static_cast<size_t>(i)].b = v;
    else bools_[n] = v;
}
bool Animator::getBool(const std::string& n) const {
    int i = param(n, AnimParamType::Bool);
    if (i >= 0) return values_[static_cast<size_t>(i)].b;
    auto it = bools_.find(n);
    return it != bools_.end() && it->second;
}
void Animator::setFloat(const std::string& n, float v) {
    int i = param(n, AnimParamType::Float);
    if (i >= 0) values_[static_cast<size_t>(i)].f = v;
    else floats_[n] = v;
}
float Animator::getFloat(const std::string& n) const {
    int i = param(n, AnimParamType::Float);
    if (i >= 0) return values_[static_cast<size_t>(i)].f;
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}
void Animator::setInteger(const std::string& n, int v) {
    int i = param(n, AnimParamType::Int);
    if (i >= 0) values_[static_cast<size_t>(i)].i = v;
    else ints_[n] = v;
}
int Animator::getInteger(const std::string& n) const {
    int i = param(n, AnimParamType::Int);
    if (i >= 0) return values_[static_cast<size_t>(i)].i;
    auto it = ints_.find(n);
    return it == ints_.end() ? 0 : it->second;
}

void Animator::setLayerWeight(int layer, float w) {
    w = clamp01(w);
    if (ensureLoaded()) {
        if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) {
            warnOnce("layer" + std::to_string(layer),
                     describe() + ": no layer " + std::to_string(layer) + " (it has " + std::to_string(layers_.size()) + ")");
            return;
        }
        layerWeights_[static_cast<size_t>(layer)] = w;
        return;
    }
    if (layer < 0) return;
    // Without a controller the list grows to fit: from the initial single weight of 1, setting
    // layer 2 to 0.5 gives 1, 0, 0.5.
    if (static_cast<size_t>(layer) >= layerWeights_.size()) layerWeights_.resize(static_cast<size_t>(layer) + 1, 0.0f);
    layerWeights_[static_cast<size_t>(layer)] = w;
}

float Animator::getLayerWeight(int layer) const {
    // Called for its effect: loading a controller replaces layerWeights_, so the range test must
    // come after it.
    ensureLoaded();
    if (layer < 0 || static_cast<size_t>(layer) >= layerWeights_.size()) return 0.0f;
    return layerWeights_[static_cast<size_t>(layer)];
}

// ---------------------------------------------------------------------------
// States.

void Animator::enter(int layer, int state, float normalizedTime) {
    const AnimState& s = data_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
    LayerRun& r = layers_[static_cast<size_t>(layer)];
    // On a state of 2 seconds, a normalised time of 1.5 gives 3 seconds if it loops and is held at
    // 2 if it does not. A negative time starts at 0.
    double t = std::max(0.0f, normalizedTime) * static_cast<double>(s.length);
    if (!s.loop) t = std::min<double>(t, s.length);
    r.state = state;
    // With prevTime equal to time, exitReached() sees no jump from the state that was left.
    r.time = r.prevTime = t;
    r.fresh = true;
}

void Animator::play(const std::string& state, int layer, float normalizedTime) {
    if (!ensureLoaded()) {
        warnOnce("play", describe() + ": no controller loaded, cannot play '" + state + "'");
        return;
    }
    if (layer == -1) {
        // An empty name gives nothing to search for, so -1 becomes layer 0. Otherwise layer stays
        // -1 until the loop finds the first match; other negative numbers are refused by the range
        // test below.
        layer = state.empty() ? 0 : -1;
        for (size_t l = 0; l < data_->layers.size() && layer < 0; ++l)
            if (data_->layers[l].findState(state) >= 0) layer = static_cast<int>(l);
        if (layer < 0) {
            warnOnce("state:" + state, describe() + ": no layer has a state '" + state + "'");
            return;
        }
    }
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) {
        warnOnce("layer" + std::to_string(layer), describe() + ": no layer " + std::to_string(layer) + " (it has " +
                                                      std::to_string(layers_.size()) + ")");
        return;
    }
    const AnimLayer& l = data_->layers[static_cast<size_t>(layer)];
    // The current state comes from the run data, which is why the layer's range had to be tested
    // first.
    int s = state.empty() ? layers_[static_cast<size_t>(layer)].state : l.findState(state);
    if (s < 0) {
        warnOnce("state:" + state, describe() + ": no state '" + state + "' on layer '" + l.name + "'");
        return;
    }
    enter(layer, s, normalizedTime);
}

int Animator::layerCount() const { return ensureLoaded() ? static_cast<int>(layers_.size()) : 0; }

int Animator::layerIndex(const std::string& layerName) const {
    return ensureLoaded() ? data_->findLayer(layerName) : -1;
}

const std::string& Animator::currentState(int layer) const {
    if (!ensureLoaded() || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return kNoState;
    return data_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(layers_[static_cast<size_t>(layer)].state)].name;
}

bool Animator::isInState(const std::string& state, int layer) const {
    // Without the range test, a layer that does not exist would have kNoState compared with the
    // name asked for.
    return ensureLoaded() && layer >= 0 && static_cast<size_t>(layer) < layers_.size() && currentState(layer) == state;
}

float Animator::stateLength(int layer) const {
    if (!ensureLoaded() || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return 0;
    return data_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(layers_[static_cast<size_t>(layer)].state)].length;
}

float Animator::normalizedTime(int layer) const {
    float len = stateLength(layer);
    // stateLength() gives 0 without a controller or for a bad layer, so a length above 0 also
    // proves that the index into layers_ is valid.
    return len > 0 ? static_cast<float>(layers_[static_cast<size_t>(layer)].time / len) : 0.0f;
}

// ---------------------------------------------------------------------------
// The step.

bool Animator::conditionsHold(const AnimTransition& t) const {
    // All conditions must hold, and an empty list holds, so a transition can rest on its exit time
    // alone.
    for (const AnimCondition& c : t.conditions) {
        const Value& v = values_[static_cast<size_t>(c.param)];
        bool ok = false;
        switch (c.kind) {
            case AnimConditionKind::Trigger: ok = v.b; break;
            case AnimConditionKind::BoolEquals: ok = v.b == c.b; break;
            case AnimConditionKind::FloatGreater: ok = v.f > c.f; break;
            case AnimConditionKind::FloatLess: ok = v.f < c.f; break;
            case AnimConditionKind::IntEquals: ok = v.i == c.i; break;
            case AnimConditionKind::IntNotEquals: ok = v.i != c.i; break;
            case AnimConditionKind::IntGreater: ok = v.i > c.i; break;
            case AnimConditionKind::IntLess: ok = v.i < c.i; break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Animator::exitReached(const LayerRun& r, const AnimState& s, float exitTime) const {
    const double len = s.length;
    const double nt = r.time / len;
    // Leaves room for rounding in the division, so that a point reached exactly is not missed.
    constexpr double kEps = 1e-6;
    // Here nt counts whole passes: an exit time of 2.5 on a looping state of 2 seconds is reached
    // at 5 seconds. Without looping, time is held at the length, so nt goes no higher than 1.
    if (!s.loop || exitTime >= 1) return nt >= exitTime - kEps;
    // A looping state with an exit time below 1: in every pass, from that point on.
    if (nt - std::floor(nt) >= exitTime - kEps) return true;
    // ...also when the last advance jumped over the point into the next pass.
    const double before = r.prevTime / len;
    // With exit time 0.8 and an advance from 0.75 to 1.1, the fraction 0.1 fails the test above,
    // but the floors of -0.05 and 0.3 are -1 and 0, so the point was passed.
    return std::floor(before - exitTime) < std::floor(nt - exitTime);
}

void Animator::step(float dt) {
    // Written as a negated comparison so that a NaN dt is refused too.
    if (!(dt > 0) || !ensureLoaded()) return;
    // The controller stays alive through the callbacks below even if one of
    // them points this animator at another controller.
    std::shared_ptr<const AnimatorController> keep = data_;
    const AnimatorController& c = *keep;
    pendingEvents_.clear();
    float forward = 0, turn = 0;

    for (size_t l = 0; l < c.layers.size(); ++l) {
        const AnimLayer& layer = c.layers[l];
        LayerRun& r = layers_[l];

        // 1. Transitions.
        auto take = [&](int index) {
            const AnimTransition& t = layer.transitions[static_cast<size_t>(index)];
            // Without this, an any-state transition whose boolean stays true would enter its own
            // target again at every step and keep it at its start.
            if (t.from == AnimTransition::kAnyState && t.to == r.state && !t.toSelf) return false;
            if (t.hasExitTime && !exitReached(r, layer.states[static_cast<size_t>(r.state)], t.exitTime)) return false;
            if (!conditionsHold(t)) return false;
            for (const AnimCondition& cond : t.conditions)
                if (cond.kind == AnimConditionKind::Trigger) values_[static_cast<size_t>(cond.param)].b = false;
            enter(static_cast<int>(l), t.to, t.offset);
            return true;
        };
        bool taken = false;
        for (int index : layer.anyStateTransitions)
            if ((taken = take(index))) break;
        // After an any-state transition r.state is already the new state, whose own transitions
        // must wait for the next step.
        if (!taken)
            for (int index : layer.states[static_cast<size_t>(r.state)].transitions)
                if (take(index)) break;

        // 2. Playback and events.
        const AnimState& s = layer.states[static_cast<size_t>(r.state)];
        double speed = s.speed;
        if (s.speedParam >= 0) speed *= values_[static_cast<size_t>(s.speedParam)].f;
        // States do not play backwards: a negative speed or parameter holds the time still.
        if (speed < 0) speed = 0;
        const double from = r.time;
        double to = from + static_cast<double>(dt) * speed;
        if (!s.loop) to = std::min<double>(to, s.length);
        // Needs the time and the fresh flag from before the advance, so both are updated
        // afterwards. Each layer adds to the same list, which gives the events their layer order.
        if (s.clip >= 0)
            c.clips[static_cast<size_t>(s.clip)].crossedEvents(from, std::max(from, to), r.fresh, s.length, s.loop,
                                                                pendingEvents_);
        r.prevTime = from;
        r.time = std::max(from, to);
        r.fresh = false;

        // 3. Root motion, by layer weight.
        const double advanced = r.time - from;
        if (s.rootMotion && advanced > 0) {
            const float w = layerWeights_[l];
            // The rate is sampled at the middle of the advance and multiplied by its length: from
            // 0.4 to 0.6 with a forward speed of 2 at 0.5 and weight 0.5, the layer adds 0.2. The
            // middle is taken before wrapping, so a step across the loop's end samples at the
            // seam.
            const float mid = wrapClipTime((from + r.time) * 0.5, s.length, s.loop);
            forward += w * s.forward.sample(mid) * static_cast<float>(advanced);
            turn += w * s.turn.sample(mid) * static_cast<float>(advanced);
        }
    }

    if (!tracks_.empty()) {
        tracks_.begin();
        // A separate pass, so the poses use the states and times that all layers have reached in
        // this step. write() follows once, after the last blend.
        for (size_t l = 0; l < c.layers.size(); ++l) {
            const AnimState& s = c.layers[l].states[static_cast<size_t>(layers_[l].state)];
            if (s.clip < 0) continue;
            const AnimClip& clip = c.clips[static_cast<size_t>(s.clip)];
            if (clip.poses.empty()) continue;
            tracks_.blend(transform(), c, clip, wrapClipTime(layers_[l].time, s.length, s.loop), layerWeights_[l], [this] { return describe(); });
        }
        tracks_.write();
    }

    // Root motion goes to the behaviours that take it over, or to the transform.
    Transform& tr = transform();
    // Forward motion follows the rotation from before this step's turn. Both deltas are stored
    // even when they are zero, since onAnimatorMove() reads them and must not see those of an
    // earlier step.
    deltaPosition_ = tr.rotation() * Vec3{0, 0, forward};
    deltaRotation_ = turn != 0 ? Quat::angleAxis(turn, Vec3::up()) : Quat::identity();
    const Handle self = handle();
    // Handles are collected before the first call, because onAnimatorMove() may add or remove
    // components, which would disturb a walk over the component list.
    Handle movers[8];
    size_t moverCount = 0;
    for (auto& comp : gameObject().components()) {
        if (comp->isDestroyed() || !comp->classInfo().hasAnimatorMove) continue;
        // The cast relies on hasAnimatorMove being set for behaviours only.
        auto* b = static_cast<Behaviour*>(comp.get());
        if (b->isActiveAndEnabled() && moverCount < std::size(movers)) movers[moverCount++] = b->handle();
    }
    if (moverCount > 0) {
        // One receiver is enough to leave the transform to the behaviours, whatever
        // applyRootMotion says.
        for (size_t i = 0; i < moverCount; ++i)
            if (auto* b = static_cast<Behaviour*>(resolveComponent(movers[i])); b && !b->isDestroyed() && b->isActiveAndEnabled())
                b->onAnimatorMove();
    } else if (applyRootMotion && (forward != 0 || turn != 0)) {
        // Normalising keeps rounding errors from building up in the rotation over many steps.
        tr.setPositionAndRotation(tr.position() + deltaPosition_, (deltaRotation_ * tr.rotation()).normalized());
    }

    // Events last: their receivers see the step complete. A receiver may
    // disable or destroy this animator; then the rest of the step's events lapse.
    if (pendingEvents_.empty()) return;
    std::vector<const AnimEvent*> events;
    // Moved to a local list, so the loop does not depend on members of an animator that a receiver
    // may destroy. The entries point into clips that keep holds alive.
    events.swap(pendingEvents_);
    for (const AnimEvent* e : events) {
        auto* me = static_cast<Animator*>(resolveComponent(self));
        if (!me || me->isDestroyed() || !me->isActiveAndEnabled()) break;
        if (!AnimationSystem::raiseEvent(me->gameObject(), *e))
            me->warnOnce("event:" + e->function, me->describe() + ": animation event '" + e->function +
                                                     "' has no receiver (no behaviour on the object has a method of that name)");
    }
    // The entries handed back are spent; step() clears them before adding new ones, so only the
    // allocated room is reused.
    if (auto* me = static_cast<Animator*>(resolveComponent(self)); me && me->pendingEvents_.empty())
        me->pendingEvents_.swap(events);  // keeps the buffer for the next step
}

}  // namespace engine

using engine::Animator;

VT_REGISTER(Animator, 0) {
    c.field("controller", &Animator::controller);
    c.field("applyRootMotion", &Animator::applyRootMotion);
}
