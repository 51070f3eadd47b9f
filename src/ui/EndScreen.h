// What the win and lose screens say about the level that just ended: why it
// was lost, the points against the target, the time played, the enemies
// destroyed, the stars a win earned and what the result opened (or what
// winning would open). One on
// each of the two screens; the interface controller fills it as the screen
// opens.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"

class EndScreen : public engine::Behaviour {
    VT_COMPONENT(EndScreen)
public:
    enum class Cause { Won, TimeUp, Destroyed };
    struct Result {
        Cause cause = Cause::Won;
        int points = 0;
        int pointsToWin = 0;
        float secondsPlayed = 0;
        float levelTime = 0;
        int enemiesDestroyed = 0;
        int currentLevel = 0;     // the stored level index, 0-based
        int unlockedBefore = 0;   // the stored unlocked-level index before the result
        int unlockedAfter = 0;    // and after it
        int stars = 0;            // a win's rating, 1..3; none for a loss
        bool freeMode = false;    // the free-mode level: its next level is free mode again
    };

    engine::Ref<engine::Text> causeText;
    engine::Ref<engine::Text> pointsText;
    engine::Ref<engine::Text> timeText;
    engine::Ref<engine::Text> enemiesText;
    engine::Ref<engine::Text> nextText;
    std::vector<engine::Ref<engine::Image>> stars;  // the win's rating: earned ones full, the rest empty

    void show(const Result& r);

    static std::string causeLine(const Result& r);
    static std::string nextLine(const Result& r);
};
