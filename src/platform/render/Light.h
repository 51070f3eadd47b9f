// The scene's directional light (the sun) with a soft ambient term. The
// renderer uses the first live one; without any it uses these defaults.
#pragma once

#include "platform/Engine.h"

namespace engine {

class Light : public Behaviour {
    VT_COMPONENT(Light)
public:
    Color color{1.0f, 0.95f, 0.86f, 1};
    float intensity = 1.0f;
    // Ambient light from the sky (above) and the ground (below), blended by
    // the normal: what lights the sides in shade, so they are never black.
    Color ambientSky{0.56f, 0.63f, 0.74f, 1};
    Color ambientGround{0.38f, 0.35f, 0.31f, 1};
    // The direction the light travels: the object's forward axis.
    Vec3 direction() const { return transform().forward(); }
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
