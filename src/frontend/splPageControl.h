// The splash page: shown for 7 seconds while the services start, then on to
// the main menu by itself when the device is online, or behind a pop-up with
// a start button when it is not. On the first opening with the remote switch
// `ads_startapp` on, leaving asks for the start-up advert.
#pragma once

#include <string>

#include "Game.h"
#include "platform/Coroutine.h"
#include "platform/Engine.h"

namespace engine {
class Button;
class Text;
}

class splPageControl : public engine::Behaviour {
    VT_COMPONENT(splPageControl)
public:
    engine::Ref<engine::GameObject> popupNetwork;
    engine::Ref<engine::Button> btnStartGame;
    std::string GameTitle = game::kTitle;

    // Opens every mission level (development).
    void hack();
    // Starts the second analytics service with the start-up's settings (the
    // splash page's first frame; a development start that skips the splash).
    static void StartSecondAnalytics();

    void awake() override;
    void start() override;

private:
    void TaskOnClickPopUp();
    engine::Task CheckNetWorkError1();
    engine::Task CheckNetWorkError2();
    bool online_ = true;
};
