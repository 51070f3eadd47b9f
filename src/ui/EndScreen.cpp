/*
 * Turns the result of a finished level into the lines and star images of the screen that shows it.
 * The wording comes from two static functions that depend on the result alone, while show() copies
 * their text and the figures into whichever widgets are set, skipping the others.
 */
#include "ui/EndScreen.h"

#include "core/LevelStars.h"
#include "core/Progress.h"
#include "ui/HudReadouts.h"

using namespace engine;

VT_REGISTER(EndScreen, 0) {
    c.field("causeText", &EndScreen::causeText);
    c.field("pointsText", &EndScreen::pointsText);
    c.field("timeText", &EndScreen::timeText);
    c.field("enemiesText", &EndScreen::enemiesText);
    c.field("nextText", &EndScreen::nextText);
    c.field("stars", &EndScreen::stars);
}

namespace {
void put(const Ref<Text>& ref, const std::string& what) {
    if (Text* t = ref.get()) t->text = what;
}
std::string levelNumber(int index) { return "level " + std::to_string(index + 1); }
}  // namespace

std::string EndScreen::causeLine(const Result& r) {
    switch (r.cause) {
        case Cause::Won:
            return "Target reached, " + std::to_string(r.stars) + (r.stars == 1 ? " star" : " stars") + " of " +
                   std::to_string(LevelStars::kMax);
        case Cause::TimeUp: return "Time is up";
        case Cause::Destroyed: return "Your robot was destroyed";
    }
    return {};
}

// The order of the tests matters: a newly opened level is announced before the free-mode and
// last-mission cases. Replaying an old level leaves both unlocked indices equal, so a win there
// falls through to the later lines.
std::string EndScreen::nextLine(const Result& r) {
    const int next = r.currentLevel + 1;  // the index of the level after this one
    const bool last = r.currentLevel >= progress::kLastMissionLevel;
    if (r.cause == Cause::Won) {
        if (r.unlockedAfter > r.unlockedBefore) return "New: " + levelNumber(r.unlockedAfter) + " unlocked";
        if (r.freeMode) return "Next: free mode again";
        if (last) return "All " + std::to_string(progress::kLastMissionLevel + 1) + " missions complete";
        return "Next: " + levelNumber(next);
    }
    if (last) return "Win to complete the last mission";
    // Indices are 0-based: after losing level index 2 with unlocked index 3, next is 3 and the
    // line reads "Level 4 is already open".
    if (r.unlockedBefore >= next) return "Level " + std::to_string(next + 1) + " is already open";
    return "Win to unlock " + levelNumber(next);
}

void EndScreen::show(const Result& r) {
    put(causeText, causeLine(r));
    put(pointsText, "Points " + std::to_string(r.points) + " / " + std::to_string(r.pointsToWin));
    put(timeText, "Time " + HudReadouts::clock(r.secondsPlayed) + " / " + HudReadouts::clock(r.levelTime));
    put(enemiesText, "Enemies destroyed " + std::to_string(r.enemiesDestroyed));
    put(nextText, nextLine(r));
    // Every set image is written, the unearned ones too, so stars from an earlier result don't
    // linger.
    for (size_t i = 0; i < stars.size(); ++i)
        if (Image* star = stars[i].get()) star->sprite = Sprite{static_cast<int>(i) < r.stars ? "star_full" : "star_empty"};
}
