/*
 * Keeps the running fades in a list and derives the overlay's opacity from them at each tick.
 */
#include "platform/sdk/ScreenFader.h"

#include <algorithm>

#include "platform/sdk/Services.h"

namespace engine {

void LocalScreenFader::fade(float from, float to, float seconds, Color color) {
    Services::trace("fader", "fade", {{"from", from}, {"to", to}, {"seconds", seconds}});
    color_ = color;
    opacity_ = from;
    if (seconds <= 0) {
        // A fade without duration applies at once and stays off the list, so tick() never divides
        // by zero.
        opacity_ = to;
        return;
    }
    fades_.push_back({from, to, seconds, 0});
}

void LocalScreenFader::stopAllFades() {
    Services::trace("fader", "stopAllFades", {{"running", fades_.size()}});
    fades_.clear();
}

void LocalScreenFader::tick(float realDt) {
    for (auto& f : fades_) {
        f.elapsed += realDt;
        float k = std::min(1.0f, f.elapsed / f.seconds);
        // With several fades running, the last one started decides.
        opacity_ = f.from + (f.to - f.from) * k;
    }
    std::erase_if(fades_, [](const Fade& f) { return f.elapsed >= f.seconds; });
}

}  // namespace engine
