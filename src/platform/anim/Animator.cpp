#include "platform/anim/Animator.h"

namespace engine {

void Animator::setTrigger(const std::string& n) { triggers_[n] = true; }
void Animator::resetTrigger(const std::string& n) { triggers_[n] = false; }
bool Animator::getTrigger(const std::string& n) const {
    auto it = triggers_.find(n);
    return it != triggers_.end() && it->second;
}
void Animator::setBool(const std::string& n, bool v) { bools_[n] = v; }
bool Animator::getBool(const std::string& n) const {
    auto it = bools_.find(n);
    return it != bools_.end() && it->second;
}
void Animator::setFloat(const std::string& n, float v) { floats_[n] = v; }
float Animator::getFloat(const std::string& n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}
void Animator::setInteger(const std::string& n, int v) { ints_[n] = v; }
int Animator::getInteger(const std::string& n) const {
    auto it = ints_.find(n);
    return it == ints_.end() ? 0 : it->second;
}
void Animator::setLayerWeight(int layer, float w) {
    if (layer < 0) return;
    if (static_cast<size_t>(layer) >= layerWeights_.size()) layerWeights_.resize(static_cast<size_t>(layer) + 1, 0.0f);
    layerWeights_[static_cast<size_t>(layer)] = w;
}
float Animator::getLayerWeight(int layer) const {
    if (layer < 0 || static_cast<size_t>(layer) >= layerWeights_.size()) return 0.0f;
    return layerWeights_[static_cast<size_t>(layer)];
}
void Animator::play(const std::string&, int, float) {}

}  // namespace engine

using engine::Animator;

VT_REGISTER(Animator, 0) {
    c.field("controller", &Animator::controller);
    c.field("applyRootMotion", &Animator::applyRootMotion);
}
