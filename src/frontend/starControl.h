// The row of stars in the rating pop-up: four or five stars send the player
// to the game's store page and close the pop-up; one to three open the
// feedback panel and keep it open.
#pragma once

#include <vector>

#include "platform/Engine.h"

class starControl : public engine::Behaviour {
    VT_COMPONENT(starControl)
public:
    std::vector<engine::Ref<engine::GameObject>> starObj;  // the lit stars, index 0 first
    engine::Ref<engine::GameObject> FeedBack;
    engine::Ref<engine::GameObject> Par;  // the pop-up itself

    void clickStar(int index);
    void ClosePopUp();

    // Only the first time the pop-up shows: later openings keep the last choice.
    void start() override;

private:
    void light(int upTo);
};
