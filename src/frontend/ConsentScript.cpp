/*
 * Shows the consent dialog until the player has agreed once, then goes straight to the next scene.
 * Both answers close the dialog and load that scene; they differ only in what is saved.
 */
#include "frontend/ConsentScript.h"

#include "core/Progress.h"
#include "platform/Application.h"

using namespace engine;

VT_REGISTER(ConsentScript, 0) {
    c.field("nextSceneIndex", &ConsentScript::nextSceneIndex);
    c.field("PrivacyPolicyLink", &ConsentScript::PrivacyPolicyLink);
    c.field("TermConditionsLink", &ConsentScript::TermConditionsLink);
    c.method("Yes", &ConsentScript::Yes);
    c.method("No", &ConsentScript::No);
    c.method("openPrivacyPolicy", &ConsentScript::openPrivacyPolicy);
    c.method("openTermPolicy", &ConsentScript::openTermPolicy);
}

// Without a child object `dialog` stays null and each use of it is skipped, but the scenes still
// load.
void ConsentScript::start() {
    if (Transform* first = transform().child(0)) dialog = &first->gameObject();
    if (progress::getInt(progress::kIsFirstTime) == 0) {
        if (GameObject* d = dialog.get()) d->setActive(true);
    } else {
        // Consent was saved earlier, so No() serves here just to close the dialog and move on; it
        // writes nothing.
        No();
    }
}

void ConsentScript::Yes() {
    progress::setInt(progress::kIsFirstTime, 1);
    if (GameObject* d = dialog.get()) d->setActive(false);
    Engine::current().loadScene(nextSceneIndex);
}

void ConsentScript::No() {
    if (GameObject* d = dialog.get()) d->setActive(false);
    Engine::current().loadScene(nextSceneIndex);
}

void ConsentScript::openPrivacyPolicy() { Application::openURL(PrivacyPolicyLink); }
void ConsentScript::openTermPolicy() { Application::openURL(TermConditionsLink); }
