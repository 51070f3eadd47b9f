#include "platform/audio/ClipLibrary.h"

#include <cmath>
#include <map>

namespace engine {
namespace {
// Preset lengths; the audio part refines the synthesis, the lengths are the contract.
float presetLength(const std::string& n) {
    static const std::map<std::string, float> lengths = {
        {"shot", 0.18f}, {"missile", 0.6f}, {"explosion", 1.2f}, {"footstep", 0.12f}, {"stomp", 0.8f},
        {"transformation", 1.2f}, {"win", 2.0f}, {"lose", 2.0f}, {"click", 0.08f},
    };
    for (auto& [k, v] : lengths)
        if (n.rfind(k, 0) == 0) return v;
    return 0.5f;
}
}  // namespace

float ClipLibrary::length(const std::string& name) { return presetLength(name); }

const std::vector<float>& ClipLibrary::samples(const std::string& name) {
    static std::map<std::string, std::vector<float>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    float len = length(name);
    std::vector<float> s(static_cast<size_t>(len * static_cast<float>(sampleRate())));
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(sampleRate());
        s[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * t) * (1.0f - t / len);
    }
    return cache.emplace(name, std::move(s)).first->second;
}

}  // namespace engine
