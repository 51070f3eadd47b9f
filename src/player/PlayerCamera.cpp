/*
 * Trigger contacts switch one overlay object on and off by the other collider's tag; with
 * waterImage unset, both handlers do nothing.
 */
#include "player/PlayerCamera.h"

#include "platform/Application.h"
#include "platform/physics/Collider.h"

using namespace engine;

VT_REGISTER(PlayerCamera, 0) {
    c.field("visibleMouseCursor", &PlayerCamera::visibleMouseCursor);
    c.field("waterImage", &PlayerCamera::waterImage);
}

namespace {
bool isWater(const GameObject& go) { return go.compareTag("water") || go.compareTag("pool"); }
}  // namespace

// Applied once, so changing visibleMouseCursor after this has no effect on the cursor.
void PlayerCamera::start() { Screen::setCursorVisible(visibleMouseCursor); }

void PlayerCamera::onTriggerEnter(Collider& other) {
    if (isWater(other.gameObject()))
        if (GameObject* img = waterImage.get()) img->setActive(true);
}

void PlayerCamera::onTriggerExit(Collider& other) {
    if (isWater(other.gameObject()))
        if (GameObject* img = waterImage.get()) img->setActive(false);
}
