/*
 * Registers a second class that inherits all its behaviour from the global PseudoDynamicObject.
 */
#include "combat/Game/GlobalComponent/PseudoDynamicObject.h"

VT_REGISTER_AS(Game::GlobalComponent::PseudoDynamicObject, GameGlobalComponentPseudoDynamicObject,
               "Game.GlobalComponent.PseudoDynamicObject", 0) {
    c.base<::PseudoDynamicObject>();
}
