#include "frontend/AutoPlayForms.h"

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/harness/InputPort.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/HoldButton.h"

using namespace engine;

namespace game {
namespace {

constexpr double kRetryEvery = 0.5;    // seconds between presses of a button that did not take
constexpr double kWatchFor = 8;        // unscaled seconds to wait for the video's reward
constexpr double kAttackEvery = 2.5;   // seconds between the crocodile's close-range attacks

std::string pathOf(const GameObject& go) {
    std::string p = go.name();
    for (Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

harness::InputOutcome give(harness::InputEvent::Kind kind, const std::string& target) {
    harness::InputEvent e;
    e.kind = kind;
    e.target = target;
    return harness::giveInput(e);
}

bool pressable(const Button* b) { return b->isActiveAndEnabled() && b->interactable; }

// The live button bound to the manager's change number `change`.
Button* changeButton(int change) {
    for (Button* b : Engine::current().findObjectsOfType<Button>())
        for (auto& h : b->onClick)
            if (h.method == "Transformation" && h.arg.kind == Arg::Kind::Int && h.arg.i == change && pressable(b)) return b;
    return nullptr;
}

Button* boundTo(const std::string& method) {
    for (Button* b : Engine::current().findObjectsOfType<Button>())
        for (auto& h : b->onClick)
            if (h.method == method && pressable(b)) return b;
    return nullptr;
}

// The form's own way back shows which form it is.
bool shown(int change) {
    for (Button* b : Engine::current().findObjectsOfType<Button>())
        for (auto& h : b->onClick)
            if (h.method == "Transformation" && h.arg.kind == Arg::Kind::Int && h.arg.i == change && b->isActiveAndEnabled())
                return true;
    return false;
}

}  // namespace

void AutoPlayForms::startLevel(int levelIndex, double now) {
    levelStart_ = now;
    next_ = 0;
    pending_ = false;
    lastPress_ = -10;
    watching_ = -1;
    gaveUpCroc_ = false;
    missilePath_.clear();
    made_.clear();
    // One level in three the robot only; one the car for a while and then
    // the crocodile; one the crocodile. Early, so that even a level won
    // quickly sees every change both ways.
    switch (levelIndex % 3) {
    case 1: plan_ = {{6, 2}, {16, 3}, {20, 0}, {32, 1}}; break;
    case 2: plan_ = {{6, 0}, {20, 1}}; break;
    default: plan_.clear(); break;
    }
}

AutoPlayForms::Form AutoPlayForms::form() {
    if (shown(3)) return Form::Car;
    if (shown(1)) return Form::Crocodile;
    if (shown(2) || shown(0)) return Form::Robot;
    return Form::Changing;
}

bool AutoPlayForms::changeDue(double now) {
    if (next_ >= plan_.size()) return false;
    const int change = plan_[next_].change;
    if (pending_) {
        // The press took once the form it changes from is gone from the screen.
        const Form from = change == 1 ? Form::Crocodile : change == 3 ? Form::Car : Form::Robot;
        if (form() != from) {
            made_.push_back(change);
            ++next_;
            pending_ = false;
            return false;
        }
        // Still there: a locked crocodile opened its pop-up instead, or the
        // press came to nothing; the button is pressed again.
        if (now - lastPress_ < kRetryEvery) return false;
        pending_ = false;
    }
    if (now - levelStart_ < plan_[next_].at || now - lastPress_ < kRetryEvery) return false;
    return changeButton(change) != nullptr;
}

void AutoPlayForms::press(double now) {
    if (next_ >= plan_.size()) return;
    Button* b = changeButton(plan_[next_].change);
    if (!b) return;
    lastPress_ = now;
    release();
    pending_ = give(harness::InputEvent::Kind::Click, pathOf(b->gameObject())).result == harness::InputResult::Ok;
}

bool AutoPlayForms::onStopped(double unscaledNow) {
    if (gaveUpCroc_ || next_ >= plan_.size() || plan_[next_].change != 0) return false;
    Button* watch = boundTo("unlockNewSkill");
    if (!watch) return false;
    if (watching_ < 0) {
        if (give(harness::InputEvent::Kind::Click, pathOf(watch->gameObject())).result == harness::InputResult::Ok)
            watching_ = unscaledNow;
        return true;
    }
    if (unscaledNow - watching_ < kWatchFor) return true;
    // No reward came (no video to show): the pop-up is closed the usual way
    // and the level goes on without the crocodile.
    Log::warning("autoplay: the rewarded video never came; the crocodile stays locked this level");
    gaveUpCroc_ = true;
    pending_ = false;
    while (next_ < plan_.size() && (plan_[next_].change == 0 || plan_[next_].change == 1)) ++next_;
    return false;
}

void AutoPlayForms::fight(bool targetAhead, float distance, double now) {
    if (form() != Form::Crocodile) return;
    watching_ = -1;
    if (targetAhead && missilePath_.empty()) {
        for (HoldButton* h : Engine::current().findObjectsOfType<HoldButton>())
            if (h->isActiveAndEnabled() && h->virtualButton == "FireMissile") {
                missilePath_ = pathOf(h->gameObject());
                if (give(harness::InputEvent::Kind::Press, missilePath_).result != harness::InputResult::Ok) missilePath_.clear();
                break;
            }
    } else if (!targetAhead) {
        release();
    }
    if (distance > 10 || now - lastAttack_ < kAttackEvery) return;
    for (const char* attack : {"Sweep", "Charge", "Flame"}) {
        Button* b = boundTo(attack);
        if (!b) continue;
        if (give(harness::InputEvent::Kind::Click, pathOf(b->gameObject())).result == harness::InputResult::Ok) {
            lastAttack_ = now;
            return;
        }
    }
}

void AutoPlayForms::release() {
    if (!missilePath_.empty()) give(harness::InputEvent::Kind::Release, missilePath_);
    missilePath_.clear();
}

}  // namespace game
