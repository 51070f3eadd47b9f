/*
 * Publishes its object in a shared static for as long as it lives.
 */
#include "frontend/DonotDestroy.h"

VT_REGISTER(DonotDestroy, 0) { c.method("LoadScene", &DonotDestroy::LoadScene); }

void DonotDestroy::start() {
    env = &gameObject();
    engine::Engine::current().dontDestroyOnLoad(&gameObject());
    invoke("LoadScene", 3.0f);
}

void DonotDestroy::onDestroy() {
    // Another instance may have taken env over since.
    if (env == &gameObject()) env = nullptr;
}

void DonotDestroy::LoadScene() { engine::Engine::current().loadScene("GamePlay"); }
