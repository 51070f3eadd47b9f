// Camera shake: while `shakeTimer` is not negative, jolts the main camera by
// a random offset of radius `shakeAmount` in x and y every frame. The offset
// is never undone; the follow camera re-places the camera after all updates,
// so the jolts show as a jitter of the view for the shake's duration.
#pragma once

#include "platform/Engine.h"

class ShakeObject : public engine::Behaviour {
    VT_COMPONENT(ShakeObject)
public:
    float shakeTimer = 0;   // seconds of shaking left; shakes while >= 0
    float shakeAmount = 0;  // radius of the per-frame offset, world units

    // Starts a new shake, replacing any in progress.
    void ShakeCamera(float shakePower, float shakeDuration);

    void update() override;
};
