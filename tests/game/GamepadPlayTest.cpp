// The game's own pad table on the gameplay scene, through the window host on
// SDL's offscreen video driver and SDL's virtual gamepad: the pad fires,
// pauses, works the pause dialog and goes back as a player expects.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include "GameTestSupport.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/HoldButton.h"
#include "platform/window/KeyboardControls.h"
#include "platform/window/WindowHost.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Keeps the GL driver SDL unloads at its quit attributable in sanitized runs
// (as the window host's own tests do).
void pinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

TEST_F(GameTest, ThePadFiresAndPausesInPlayAndWorksThePauseDialog) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->Skip_Logic();
    frames(1);
    std::vector<std::string> taps;
    for (const char* path : {"Canvas1/PauseButton", "Canvas1/PauseDialouge/ResumeButton",
                             "Canvas/PlayerControls/RobotControls/Stomp"}) {
        GameObject* go = obj(path);
        ASSERT_NE(go, nullptr) << path;
        go->getComponent<Button>()->addListener([&taps, name = go->name()] { taps.push_back(name); });
    }
    HoldButton* fire = obj("Canvas/PlayerControls/RobotControls/FireButton")->getComponent<HoldButton>();

    SDL_Joystick* pad = nullptr;
    int padIndex = -1;
    auto button = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0); };
    struct Seen {
        bool firing, dialog;
        std::string highlighted;
    };
    std::vector<Seen> seen;  // seen[n]: what frame n-1's events did
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    AppOptions opts;
    opts.dataDir = assets_.path();
    opts.width = 480;  // a small window: the frames are drawn by the software renderer
    opts.height = 270;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        GameObject* h = KeyboardControls::highlighted();
        seen.push_back({fire->held(), shown("Canvas1/PauseDialouge"), h ? h->name() : ""});
        switch (frame) {
            case 1:
                pinLoadedLibraries();
                padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
                pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
                // A virtual axis at its bottom is a trigger at rest.
                SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
                SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
                break;
            case 2: button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true); break;  // fire, held
            case 3: button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false); break;
            case 4: button(SDL_CONTROLLER_BUTTON_START, true); break;  // pause
            case 5: button(SDL_CONTROLLER_BUTTON_START, false); break;
            case 6: button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); break;  // the dialog's first button
            case 7: button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false); break;
            case 8: button(SDL_CONTROLLER_BUTTON_A, true); break;  // presses it: resume
            case 9: button(SDL_CONTROLLER_BUTTON_A, false); break;
            case 10: button(SDL_CONTROLLER_BUTTON_BACK, true); break;  // back in play: pause
            case 11: button(SDL_CONTROLLER_BUTTON_BACK, false); break;
            case 12: button(SDL_CONTROLLER_BUTTON_B, true); break;  // back in the dialog: resume
            case 13: button(SDL_CONTROLLER_BUTTON_B, false); break;
            case 14: button(SDL_CONTROLLER_BUTTON_A, true); break;  // A in play: the stomp
            case 15: button(SDL_CONTROLLER_BUTTON_A, false); break;
            case 16:
                SDL_JoystickClose(pad);
                SDL_JoystickDetachVirtual(padIndex);
                e.quit();
                break;
        }
    });
    unsetenv("SDL_VIDEODRIVER");
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    ASSERT_EQ(host->run(eng(), opts), 0);
    ASSERT_GE(padIndex, 0) << "SDL could not make a virtual gamepad";
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_TRUE(seen[3].firing);
    EXPECT_FALSE(seen[4].firing);
    EXPECT_TRUE(seen[6].dialog);
    EXPECT_EQ(seen[8].highlighted, "ResumeButton");
    EXPECT_FALSE(seen[10].dialog);
    EXPECT_TRUE(seen[12].dialog);
    EXPECT_FALSE(seen[14].dialog);
    EXPECT_EQ(taps, (std::vector<std::string>{"PauseButton", "ResumeButton", "PauseButton", "ResumeButton", "Stomp"}));
}
