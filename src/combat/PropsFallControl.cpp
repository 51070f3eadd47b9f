#include "combat/PropsFallControl.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(PropsFallControl, 0) { c.field("PorpsTag", &PropsFallControl::PorpsTag); }

void PropsFallControl::onTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    if (!go.compareTag(PorpsTag)) return;
    // A prop touching two of these triggers (or the same one twice) falls once.
    if (!go.getComponent<Rigidbody>()) go.addComponent<Rigidbody>();
    engine::destroy(&go, 5.0f);
}
