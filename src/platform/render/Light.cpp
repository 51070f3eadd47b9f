/*
 * Exposes the light's colours and intensity to the data by name, and keeps it listed with the
 * renderer between onEnable and onDisable, if one exists.
 */
#include "platform/render/Light.h"

#include "platform/render/Renderer.h"

namespace engine {

VT_REGISTER(Light, 0) {
    c.field("color", &Light::color);
    c.field("intensity", &Light::intensity);
    c.field("ambientSky", &Light::ambientSky);
    c.field("ambientGround", &Light::ambientGround);
}

}  // namespace engine

namespace engine {

void Light::onEnable() {
    if (auto* r = Renderer::instance()) r->add(this);
}
void Light::onDisable() {
    if (auto* r = Renderer::instance()) r->remove(this);
}

}  // namespace engine
