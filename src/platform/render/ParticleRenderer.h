// How the particles of the ParticleSystem on the same object look: camera-
// facing flat discs that change colour and size over each particle's life.
// A particle system without one is drawn with these defaults (warm sparks).
#pragma once

#include "platform/Engine.h"

namespace engine {

class ParticleRenderer : public Behaviour {
    VT_COMPONENT(ParticleRenderer)
public:
    Color startColor{1.0f, 0.78f, 0.35f, 1.0f};
    Color endColor{0.9f, 0.25f, 0.08f, 0.0f};  // the colour at the end of a life (fades out by its alpha)
    float startSize = 0.35f;                  // diameter in metres
    float endSize = 0.15f;
    bool glow = true;                         // drawn at full brightness whatever the light
};

}  // namespace engine
