/*
 * Outlives scene changes and gives its callers a new copy of a pop-up template on request.
 */
#include "frontend/RateGameCallColtrol.h"

using namespace engine;

VT_REGISTER(RateGameCallColtrol, 0) {
    c.field("hc", &RateGameCallColtrol::hc);
    c.field("vc", &RateGameCallColtrol::vc);
}

void RateGameCallColtrol::awake() {
    Instance = this;
    Engine::current().dontDestroyOnLoad(&gameObject());
}

void RateGameCallColtrol::onDestroy() {
    // An older object that goes away must not clear the reference to a newer one.
    if (Instance.get() == this) Instance = nullptr;
}

GameObject* RateGameCallColtrol::CallRate(int index) {
    GameObject* tpl = index == 1 ? hc.get() : vc.get();
    // Null when the template is not set, so callers must check.
    return tpl ? Engine::current().instantiate(*tpl) : nullptr;
}
