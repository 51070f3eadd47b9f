// The screen-fader kit: fades of the whole screen to and from a colour.
// LocalScreenFader runs them in real time from the services' frame hook.
#pragma once

#include <vector>

#include "platform/Math.h"

namespace engine {

class ScreenFader {
public:
    virtual ~ScreenFader() = default;
    // Fades the screen overlay's opacity from `from` to `to` over `seconds`.
    virtual void fade(float from, float to, float seconds, Color color = Color{0, 0, 0, 1}) = 0;
    virtual void stopAllFades() = 0;
    virtual int runningFades() const = 0;
    // The overlay's current opacity (0: the scene is fully visible).
    virtual float opacity() const = 0;
    virtual void tick(float /*realDt*/) {}
};

class NullScreenFader : public ScreenFader {
public:
    void fade(float, float, float, Color) override {}
    void stopAllFades() override {}
    int runningFades() const override { return 0; }
    float opacity() const override { return 0; }
};

class LocalScreenFader : public ScreenFader {
public:
    void fade(float from, float to, float seconds, Color color = Color{0, 0, 0, 1}) override;
    void stopAllFades() override;
    int runningFades() const override { return static_cast<int>(fades_.size()); }
    float opacity() const override { return opacity_; }
    void tick(float realDt) override;

private:
    struct Fade {
        float from, to, seconds, elapsed;
    };
    std::vector<Fade> fades_;
    float opacity_ = 0;
    Color color_{0, 0, 0, 1};
};

}  // namespace engine
