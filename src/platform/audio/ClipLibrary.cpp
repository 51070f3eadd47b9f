#include "platform/audio/ClipLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/Log.h"

namespace engine {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

struct Preset {
    const char* name;
    float length;  // seconds; the lengths are part of the game's timing contract
};

// Longer names first where one begins with another, so the longest prefix wins.
const Preset kPresets[] = {
    {"shot", 0.18f},         {"missile", 0.6f}, {"explosion", 1.2f}, {"footstep", 0.12f},
    {"stomp", 0.8f},         {"transformation", 1.2f}, {"win", 2.0f}, {"lose", 2.0f},
    {"click", 0.08f},        {"hit", 0.15f},    {"whoosh", 0.4f},    {"flame", 1.0f},
    {"roar", 1.0f},          {"engine", 1.0f},  {"reward", 0.5f},    {"music", 8.0f},
};
constexpr float kUnknownLength = 0.5f;

// A small deterministic noise source (xorshift), independent of the game's random draws.
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t s_;
};

// One-pole low-pass filter.
struct LowPass {
    float y = 0;
    float run(float x, float cutoffHz, float rate) {
        float a = 1.0f - std::exp(-kTwoPi * cutoffHz / rate);
        y += a * (x - y);
        return y;
    }
};

float note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

float triangle(float phase) {
    float p = phase - std::floor(phase);
    return 4.0f * std::fabs(p - 0.5f) - 1.0f;
}

float saw(float phase) { return 2.0f * (phase - std::floor(phase)) - 1.0f; }

// Envelope of a plucked note: a short attack, then an exponential fall.
float pluck(float t, float attack, float decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) * decay);
}

std::vector<float> make(const std::string& preset, float length) {
    const float rate = static_cast<float>(ClipLibrary::sampleRate());
    const size_t n = static_cast<size_t>(length * rate);
    std::vector<float> s(n, 0.0f);
    uint32_t seed = 2166136261u;  // FNV-1a of the name: the same noise on every platform
    for (char c : preset) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    Noise noise(seed | 1u);
    LowPass lp, lp2;
    float phase = 0, phase2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float u = t / length;  // 0..1 through the clip
        float v = 0;
        if (preset == "shot") {
            v = lp.run(noise.next(), 3000.0f, rate) * std::exp(-t * 35.0f) * 1.6f +
                std::sin(kTwoPi * 110.0f * t) * std::exp(-t * 25.0f) * 0.6f;
        } else if (preset == "missile") {
            float env = std::min(1.0f, t / 0.05f) * (1.0f - u);
            phase += (180.0f + 500.0f * u) / rate;
            v = lp.run(noise.next(), 800.0f + 2500.0f * u, rate) * env * 1.2f + std::sin(kTwoPi * phase) * env * 0.3f;
        } else if (preset == "explosion") {
            v = lp.run(noise.next(), 1800.0f * std::exp(-t * 2.5f) + 80.0f, rate) * std::exp(-t * 2.8f) * 2.2f +
                std::sin(kTwoPi * 48.0f * t) * std::exp(-t * 3.5f) * 0.7f;
        } else if (preset == "footstep") {
            v = std::sin(kTwoPi * 85.0f * t) * std::exp(-t * 45.0f) * 0.9f +
                lp.run(noise.next(), 1200.0f, rate) * std::exp(-t * 90.0f) * 0.8f;
        } else if (preset == "stomp") {
            phase += (60.0f - 25.0f * u) / rate;
            v = std::sin(kTwoPi * phase) * std::exp(-t * 4.5f) +
                lp.run(noise.next(), 600.0f, rate) * std::exp(-t * 12.0f) * 1.5f;
        } else if (preset == "transformation") {
            phase += (180.0f + 900.0f * u * u) / rate;
            float body = (std::sin(kTwoPi * phase) > 0 ? 0.35f : -0.35f) * std::sin(kTwoPi * 0.5f * u);
            float tick = std::fmod(t, 0.1f) < 0.006f ? noise.next() * 0.8f : 0.0f;
            v = lp.run(body, 2500.0f, rate) + tick;
        } else if (preset == "win") {
            const int steps[] = {3, 7, 10, 15};  // C5 E5 G5 C6
            int k = std::min(3, static_cast<int>(t / 0.25f));
            float nt = t - 0.25f * static_cast<float>(k);
            float f = note(steps[k]);
            float env = pluck(nt, 0.01f, k == 3 ? 1.8f : 6.0f);
            v = (std::sin(kTwoPi * f * t) + 0.3f * std::sin(kTwoPi * 2 * f * t)) * env * 0.6f;
        } else if (preset == "lose") {
            const int steps[] = {-2, -4, -7, -9};  // G4 F4 D4 C4
            int k = std::min(3, static_cast<int>(t / 0.4f));
            float nt = t - 0.4f * static_cast<float>(k);
            float f = note(steps[k]);
            v = triangle(f * t) * pluck(nt, 0.02f, k == 3 ? 1.2f : 3.0f) * 0.6f;
        } else if (preset == "click") {
            v = std::sin(kTwoPi * 1500.0f * t) * std::exp(-t * 80.0f);
        } else if (preset == "hit") {
            v = lp.run(noise.next(), 2500.0f, rate) * std::exp(-t * 40.0f) * 1.3f +
                std::sin(kTwoPi * 260.0f * t) * std::exp(-t * 30.0f) * 0.5f;
        } else if (preset == "whoosh") {
            float band = lp.run(noise.next(), 400.0f + 1600.0f * u, rate) - lp2.run(noise.next(), 200.0f, rate);
            v = band * std::sin(kTwoPi * 0.5f * u) * 2.0f;
        } else if (preset == "flame") {
            float flutter = 0.7f + 0.3f * std::sin(kTwoPi * 9.0f * t);
            v = lp.run(noise.next(), 900.0f, rate) * flutter * std::min(1.0f, t / 0.08f) * (1.0f - u * u) * 2.0f;
        } else if (preset == "roar") {
            phase += (75.0f + 8.0f * std::sin(kTwoPi * 6.0f * t)) / rate;
            v = lp.run(saw(phase) + 0.4f * noise.next(), 700.0f, rate) * std::sin(kTwoPi * 0.5f * u) * 1.4f;
        } else if (preset == "engine") {
            // A whole number of cycles in the clip, so that it loops without a click.
            phase += 60.0f / rate;
            phase2 += 120.0f / rate;
            v = lp.run(saw(phase) * 0.5f + saw(phase2) * 0.25f, 500.0f, rate);
        } else if (preset == "reward") {
            float f = t < 0.12f ? note(14) : note(19);
            v = std::sin(kTwoPi * f * t) * pluck(t < 0.12f ? t : t - 0.12f, 0.005f, 7.0f) * 0.7f;
        } else if (preset == "music") {
            // Eight bars of two beats: a bass line under a short repeating figure, 120 beats a minute.
            const int bass[] = {-21, -21, -16, -16, -19, -19, -14, -17};
            const int lead[] = {3, 7, 10, 7, 5, 8, 12, 8};
            int bar = std::min(7, static_cast<int>(t));
            float bt = t - static_cast<float>(bar);
            float half = std::fmod(t, 0.5f);
            int leadIndex = (static_cast<int>(t * 2.0f) + bar) % 8;
            v = triangle(note(bass[bar]) * t) * pluck(bt, 0.01f, 1.5f) * 0.35f +
                std::sin(kTwoPi * note(lead[leadIndex]) * t) * pluck(half, 0.01f, 5.0f) * 0.25f;
        } else {
            // A neutral stand-in: a soft two-tone beep.
            v = std::sin(kTwoPi * (u < 0.5f ? 660.0f : 520.0f) * t) * std::sin(kTwoPi * 0.5f * u) * 0.5f;
        }
        s[i] = v;
    }
    // Loudest sample at 0.8 for every preset, and fade the last few
    // milliseconds so a clip never ends in a click (loops excepted).
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (float& v : s) v *= 0.8f / peak;
    if (preset != "engine" && preset != "music") {
        const size_t fade = std::min<size_t>(n, static_cast<size_t>(0.004f * rate));
        for (size_t i = 0; i < fade; ++i) s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    return s;
}

struct Library {
    std::map<std::string, std::vector<float>> clips;  // by preset name
    std::vector<float> unknown;
};

Library& library() {
    static Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Preset& p : kPresets) lib.clips.emplace(p.name, make(p.name, p.length));
        lib.unknown = make("", kUnknownLength);
    });
    return lib;
}

const Preset* find(const std::string& name) {
    const Preset* best = nullptr;
    size_t bestLen = 0;
    for (const Preset& p : kPresets) {
        size_t len = std::char_traits<char>::length(p.name);
        if (len > bestLen && name.compare(0, len, p.name) == 0) {
            best = &p;
            bestLen = len;
        }
    }
    return best;
}

}  // namespace

void ClipLibrary::prepare() { library(); }

std::vector<std::string> ClipLibrary::presets() {
    std::vector<std::string> out;
    for (const Preset& p : kPresets) out.emplace_back(p.name);
    return out;
}

std::string ClipLibrary::presetOf(const std::string& name) {
    const Preset* p = find(name);
    return p ? p->name : "";
}

float ClipLibrary::length(const std::string& name) {
    const Preset* p = find(name);
    return p ? p->length : kUnknownLength;
}

const std::vector<float>& ClipLibrary::samples(const std::string& name) {
    Library& lib = library();
    if (const Preset* p = find(name)) return lib.clips.at(p->name);
    static std::set<std::string> warned;
    if (warned.insert(name).second)
        Log::warning("sound clip '" + name + "' matches no preset; a " + std::to_string(kUnknownLength) +
                     " s tone stands in");
    return lib.unknown;
}

std::vector<float> ClipLibrary::synthesise(const std::string& preset) {
    const Preset* p = find(preset);
    return make(p ? p->name : "", p ? p->length : kUnknownLength);
}

}  // namespace engine
