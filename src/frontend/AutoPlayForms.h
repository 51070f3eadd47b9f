// The autoplay bot's changes of form: on a plan fixed by the level index, it
// turns the robot into the car or the crocodile for a while and back, with
// the same buttons a player presses. The crocodile is locked at first: the
// bot opens the unlock pop-up with the crocodile button, watches the
// rewarded video it offers, and presses the button again. As the crocodile
// it also holds its missiles on a target ahead and uses its sweep, flame and
// charge at close range. Over the levels of a soak every change is made both
// ways.
//
// Like the bot, it knows the forms by what is on screen (the buttons bound to
// the manager's Transformation, the crocodile's held buttons) and draws no
// random numbers.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace game {

class AutoPlayForms {
public:
    enum class Form { Robot, Car, Crocodile, Changing };

    // The plan of the level: which changes, how long into it.
    void startLevel(int levelIndex, double now);
    // The form on screen now.
    static Form form();
    // While the game runs: the next planned change is due and its button can
    // be pressed (the bot lets go of everything first, then calls press()).
    bool changeDue(double now);
    void press(double now);
    // While the game is stopped: true when the stop is the unlock pop-up the
    // plan opened and the bot is watching its video (it is not to be closed).
    bool onStopped(double unscaledNow);
    // As the crocodile, each playing frame: missiles while a target is ahead,
    // the close-range attacks when one is near.
    void fight(bool targetAhead, float distance, double now);
    void release();

    // For tests and the summary: the changes made in this level, in order.
    const std::vector<int>& changesMade() const { return made_; }

private:
    struct Step {
        double at;   // seconds into the level
        int change;  // the number Transformation takes
    };
    std::vector<Step> plan_;
    size_t next_ = 0;
    bool pending_ = false;  // the button of step next_ was pressed; the form has not changed yet
    double levelStart_ = 0;
    double lastPress_ = -10;
    double watching_ = -1;  // unscaled time the unlock video was asked for
    bool gaveUpCroc_ = false;
    std::string missilePath_;
    double lastAttack_ = -10;
    std::vector<int> made_;
};

}  // namespace game
