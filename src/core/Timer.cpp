/*
 * Counts down from StartTimer until the time falls below zero, with the stop flag holding it idle
 * before and after.
 */
#include "core/Timer.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/Time.h"
#include "ui/UIManager.h"

VT_REGISTER(Timer, 0) {
    c.field("timeLeft", &Timer::timeLeft);
    c.field("stop", &Timer::stop);
    c.field("timeSlider", &Timer::timeSlider);
    c.field("minutes", &Timer::minutes);
    c.method("StartTimer", &Timer::StartTimer);
}

void Timer::StartTimer(float from) {
    stop = false;
    timeLeft = from;
    if (timeSlider) timeSlider->setMaxValue(from);
}

void Timer::update() {
    if (stop) return;
    timeLeft -= engine::Time::deltaTime();
    // Rounding down turns negative as soon as timeLeft does: 59 s gives 0, -0.01 s gives -1.
    minutes = std::floor(timeLeft / 60.0f);
    if (minutes < 0) {
        // Only once the time has gone below 0; exactly 0 is still in time.
        minutes = 0;
        // Later frames return early, so each start reports at most one loss.
        stop = true;
        if (UIManager::instance) UIManager::instance->GameOverUI(false);
        else engine::Log::error("Timer: the time is up but the scene has no UIManager");
    }
    if (timeSlider) timeSlider->setValue(timeLeft);
}
