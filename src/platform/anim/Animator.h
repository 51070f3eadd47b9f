// An animation state machine on an object, driven by named parameters
// (triggers, booleans, floats, integers) and layer weights. Clips raise
// events that call methods by name on the behaviours of the same object.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"

namespace engine {

class Animator : public Behaviour {
    VT_COMPONENT(Animator)
public:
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
    void setLayerWeight(int layer, float w);
    float getLayerWeight(int layer) const;
    // Plays a state by name on a layer from a normalised time (0 = start).
    // An empty name restarts the layer's current state.
    void play(const std::string& state, int layer = 0, float normalizedTime = 0.0f);

protected:
    std::unordered_map<std::string, bool> triggers_;
    std::unordered_map<std::string, bool> bools_;
    std::unordered_map<std::string, float> floats_;
    std::unordered_map<std::string, int> ints_;
    std::vector<float> layerWeights_{1.0f};
};

}  // namespace engine
