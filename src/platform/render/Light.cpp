#include "platform/render/Light.h"

namespace engine {

VT_REGISTER(Light, 0) {
    c.field("color", &Light::color);
    c.field("intensity", &Light::intensity);
    c.field("ambientSky", &Light::ambientSky);
    c.field("ambientGround", &Light::ambientGround);
}

}  // namespace engine
