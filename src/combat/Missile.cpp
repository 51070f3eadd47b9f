/*
 * Adds an optional impact effect to Projectile; end() places it at the missile's pose, then
 * destroys the missile.
 */
#include "combat/Missile.h"

using namespace engine;

VT_REGISTER(Missile, 0) {
    c.base<Projectile>();
    c.field("collisionEffect", &Missile::collisionEffect);
}

void Missile::end() {
    if (GameObject* fx = collisionEffect.get())
        engine::destroy(instantiate(*fx, transform().position(), transform().rotation()), 1.0f);
    engine::destroy(&gameObject());
}
