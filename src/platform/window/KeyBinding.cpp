/*
 * Keeps one shared list of the scene's key bindings and hands out copies of it. Enabling or
 * disabling a binding only bumps a counter; the next lookup compares that with the count at its
 * last search and searches again if they differ.
 */
#include "platform/window/KeyBinding.h"

#include "platform/window/KeyboardControls.h"

namespace engine {

namespace {
struct SceneBindings {
    const Engine* engine = nullptr;
    // `changes` starts at 0 and `seen` at the largest value, so the first lookup finds them
    // unequal and searches.
    uint64_t changes = 0, seen = ~uint64_t(0), reparents = ~uint64_t(0);
    std::vector<KeyBinding*> found;
};
SceneBindings& sceneBindings() {
    static SceneBindings cache;
    return cache;
}
}  // namespace

std::string KeyBinding::shownName() const { return label.empty() ? KeyboardControls::keyFor(key) : label; }

void KeyBinding::onEnable() { ++sceneBindings().changes; }
void KeyBinding::onDisable() { ++sceneBindings().changes; }

std::vector<KeyBinding*> KeyBinding::inScene() {
    if (!Engine::exists()) return {};
    SceneBindings& cache = sceneBindings();
    const Engine& engine = Engine::current();
    if (cache.engine != &engine || cache.seen != cache.changes || cache.reparents != engine.objects().reparents()) {
        cache.found = engine.findObjectsOfType<KeyBinding>();
        cache.engine = &engine;
        cache.seen = cache.changes;
        cache.reparents = engine.objects().reparents();
    }
    // A separate list, so a caller's loop stays valid if something it calls looks up again and
    // refills the cache.
    std::vector<KeyBinding*> out;
    out.reserve(cache.found.size());
    for (KeyBinding* b : cache.found)
        if (!b->isDestroyed()) out.push_back(b);
    return out;
}

VT_REGISTER(KeyBinding, 0) {
    c.field("key", &KeyBinding::key);
    c.field("joystick", &KeyBinding::joystick);
    c.field("label", &KeyBinding::label);
    c.field("alsoKey", &KeyBinding::alsoKey);
}

}  // namespace engine
