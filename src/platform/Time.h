// Engine time, read by behaviours. Game time advances by the real frame time
// multiplied by the time scale; the frame time is capped (kMaxFrameTime) so a
// stall does not explode the simulation. Inside a physics step deltaTime() is
// the fixed step. At time scale 0 frames still run with deltaTime() == 0.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    static constexpr double kFixedStep = 0.02;
    static constexpr double kMaxFrameTime = 0.1;

    static double time() { return time_; }                 // game time, seconds
    static float deltaTime() { return static_cast<float>(inFixed_ ? fixedDelta_ : delta_); }
    static float fixedDeltaTime() { return static_cast<float>(fixedDelta_); }
    static double fixedTime() { return fixedTime_; }
    static float timeScale() { return static_cast<float>(scale_); }
    static void setTimeScale(float s);
    static double unscaledTime() { return unscaledTime_; }
    static float unscaledDeltaTime() { return static_cast<float>(unscaledDelta_); }
    static double realtimeSinceStartup() { return realTime_; }
    static int64_t frameCount() { return frame_; }
    static bool inFixedStep() { return inFixed_; }

    // Engine side: the frame loop drives these.
    static void reset();
    static void beginFrame(double realDt);
    // A frame while the application is paused: only real time advances.
    static void beginPausedFrame(double realDt);
    static void beginFixedStep();
    static void endFixedStep();

private:
    static inline double time_ = 0, delta_ = 0, fixedDelta_ = kFixedStep, fixedTime_ = 0;
    static inline double scale_ = 1, unscaledTime_ = 0, unscaledDelta_ = 0, realTime_ = 0;
    static inline int64_t frame_ = 0;
    static inline bool inFixed_ = false;
    friend class Engine;
};

}  // namespace engine
