/*
 * Makes the particle colours, sizes and glow flag settable from data; the fields' initial values
 * stay otherwise.
 */
#include "platform/render/ParticleRenderer.h"

namespace engine {

VT_REGISTER(ParticleRenderer, 0) {
    c.field("startColor", &ParticleRenderer::startColor);
    c.field("endColor", &ParticleRenderer::endColor);
    c.field("startSize", &ParticleRenderer::startSize);
    c.field("endSize", &ParticleRenderer::endSize);
    c.field("glow", &ParticleRenderer::glow);
}

}  // namespace engine
