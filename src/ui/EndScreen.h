// What the win and lose screens say about the level that just ended: why it
// was lost, the points against the target, the time played, the enemies
// destroyed and what the result opened (or what winning would open). One on
// each of the two screens; the interface controller fills it as the screen
// opens.
#pragma once

#include <string>

#include "platform/Engine.h"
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
    };

    engine::Ref<engine::Text> causeText;
    engine::Ref<engine::Text> pointsText;
    engine::Ref<engine::Text> timeText;
    engine::Ref<engine::Text> enemiesText;
    engine::Ref<engine::Text> nextText;

    void show(const Result& r);

    static std::string causeLine(const Result& r);
    static std::string nextLine(const Result& r);
};
