/*
 * Copies the player's x and z in each update and keeps the y read in awake: a player at (3, 7, 5)
 * with orgY 40 gives (3, 40, 5).
 */
#include "ui/MiniMap.h"

#include "player/ThirdPersonUserControl.h"

using namespace engine;

VT_REGISTER(MiniMap, 0) { c.field("player", &MiniMap::player); }

void MiniMap::awake() {
    m_Transform = &transform();
    orgY = transform().position().y;
}

void MiniMap::update() {
    ThirdPersonUserControl* p = player.get();
    Transform* t = m_Transform.get();
    if (!p || !t) return;
    t->setPosition({p->position.x, orgY, p->position.z});
}
