// The game's own pad table on the gameplay scene, through the window host on
// SDL's offscreen video driver and SDL's virtual gamepad: the pad fires,
// pauses, works the pause dialog and goes back as a player expects.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <functional>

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
    // The walk covers the objects loaded at the moment of the call, so it has to run after the
    // host has brought its video driver in; both tests call it at frame 1, with the window already
    // up. A library loaded later is not pinned.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD keeps dlopen from loading anything new: it only finds the copy already
            // in memory, and RTLD_NODELETE then marks that copy to stay mapped after its last
            // dlclose. The main program is listed with an empty name and is skipped.
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero lets the walk go on; any other value would stop it at this library.
            return 0;
        },
        nullptr);
}

}  // namespace

// A fixed script with one pad event per frame. The callback first records what is on screen, then
// sends the next event, and the checks after the run read the record by frame number. Taps are
// logged by listeners on the real buttons, so their order shows which control each press reached.
TEST_F(GameTest, ThePadFiresAndPausesInPlayAndWorksThePauseDialog) {
    // Only needed while createWindowHost runs: it is removed again right after that call, before
    // the host's loop starts.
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
        // The name is copied into the listener because `go` changes with each turn of the loop,
        // while `taps` is shared by reference so that the three buttons write into one ordered
        // list.
        go->getComponent<Button>()->addListener([&taps, name = go->name()] { taps.push_back(name); });
    }
    // Fire is a state that lasts while the button is down, so it is sampled each frame through
    // held() and not logged as a tap.
    HoldButton* fire = obj("Canvas/PlayerControls/RobotControls/FireButton")->getComponent<HoldButton>();

    SDL_Joystick* pad = nullptr;
    int padIndex = -1;
    // Captures `pad` by reference: it is still null here and gets its value at frame 1, inside the
    // running host.
    auto button = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0); };
    struct Seen {
        bool firing, dialog;
        std::string highlighted;
    };
    std::vector<Seen> seen;  // seen[n]: what frame n-1's events did
    // Without this hint SDL drops joystick presses while none of the program's windows has
    // keyboard focus, which an offscreen window may not have.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    AppOptions opts;
    opts.dataDir = assets_.path();
    opts.width = 480;  // a small window: the frames are drawn by the software renderer
    opts.height = 270;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        GameObject* h = KeyboardControls::highlighted();
        // Sampled before the switch sends anything. The shoulder button goes down in frame 2, so
        // its effect shows in seen[3]; it comes up in frame 3, so seen[4] must no longer be
        // firing.
        seen.push_back({fire->held(), shown("Canvas1/PauseDialouge"), h ? h->name() : ""});
        switch (frame) {
            case 1:
                pinLoadedLibraries();
                // The returned device index is kept beside the opened pad because detaching takes
                // the index, while setting buttons and axes takes the pad.
                padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
                pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
                // A virtual axis at its bottom is a trigger at rest.
                SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
                // The axis runs from -32768 to 32767 and is mapped onto a trigger range of 0 to
                // 32767, so an untouched axis at 0 would count as pulled about halfway.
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
                // The pad is closed before its device is detached, and quitting here makes frame
                // 16 the last one recorded.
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
    // Frames 0 to 16 give 17 entries. The assertion also guards the indexing below, which reaches
    // seen[14].
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_TRUE(seen[3].firing);
    EXPECT_FALSE(seen[4].firing);
    EXPECT_TRUE(seen[6].dialog);
    EXPECT_EQ(seen[8].highlighted, "ResumeButton");
    EXPECT_FALSE(seen[10].dialog);
    EXPECT_TRUE(seen[12].dialog);
    EXPECT_FALSE(seen[14].dialog);
    // A appears twice with different results: in the dialog it presses the highlighted
    // ResumeButton, in play it gives Stomp. Start and Back both give PauseButton, and B gives the
    // second ResumeButton.
    EXPECT_EQ(taps, (std::vector<std::string>{"PauseButton", "ResumeButton", "PauseButton", "ResumeButton", "Stomp"}));
}

// X, Y, the left shoulder and the left trigger through the game's pad table:
// whack and the crouching slam, the crocodile and back (its flame and charge
// on the same buttons), the left trigger firing the robot's and the
// crocodile's guns and braking the car; and in the pause dialog none of them
// reaches a control under it.
TEST_F(GameTest, XYTheLeftShoulderAndTheLeftTriggerDoWhatThePadTableSays) {
    // Skills and changes of form take varying time, so this test has no fixed frame script. It
    // builds a list of steps first, and the frame callback then works through them, each waiting
    // for its own condition.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    set(progress::kCurrentLevel, 3);
    for (int skill : {0, 1, 2}) set(progress::unlockSkillKey(skill), 1);
    openGamePlay();
    frames(1);
    ui->Skip_Logic();
    frames(1);
    std::vector<std::string> taps;
    for (const char* path :
         {"Canvas1/PauseButton", "Canvas1/PauseDialouge/ResumeButton", "Canvas1/PauseDialouge/RestartButton", "Canvas1/PauseDialouge/MenuButton", "Canvas/PlayerControls/RobotControls/Whack",
          "Canvas/PlayerControls/RobotControls/Crouching", "Canvas/PlayerControls/RobotControls/ToCrocButton",
          "Canvas/PlayerControls/RobotControls/ToCarButton", "Canvas/CrocControls/FlameButton",
          "Canvas/CrocControls/ChargeButton", "Canvas/CrocControls/ToRobotButton", "DriveCanvas/ToRobotButton"}) {
        GameObject* go = obj(path);
        ASSERT_NE(go, nullptr) << path;
        // The parent's name is part of the entry because two buttons are called ToRobotButton, one
        // under CrocControls and one under DriveCanvas; the bare name could not tell them apart.
        go->getComponent<Button>()->addListener([&taps, name = go->transform().parent()->gameObject().name() + "/" + go->name()] {
            taps.push_back(name);
        });
    }
    auto held = [&](const char* path) {
        GameObject* go = obj(path);
        HoldButton* b = go ? go->getComponent<HoldButton>() : nullptr;
        EXPECT_NE(b, nullptr) << path;
        return b && b->held();
    };
    const char* robotFire = "Canvas/PlayerControls/RobotControls/FireButton";
    const char* crocFire = "Canvas/CrocControls/FireButton";
    const char* brake = "DriveCanvas/Brake";
    const char* carFire = "DriveCanvas/FireButton";
    ASSERT_NE(obj(brake), nullptr);

    SDL_Joystick* pad = nullptr;
    int padIndex = -1;
    auto button = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0); };
    auto leftTrigger = [&](bool down) { SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, down ? 32767 : -32768); };
    // Each step acts once, then waits (a frame at least) until it is done.
    struct Step {
        std::string what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    auto always = [] { return true; };
    auto tap = [&](const std::string& what, SDL_GameControllerButton b, std::function<bool()> done) {
        // Down and up are separate steps, so the button stays down across frames and the host can
        // see the press. The condition belongs to the release; the press itself waits for nothing.
        return std::vector<Step>{{what + " down", [&button, b] { button(b, true); }, always},
                                 {what + " up", [&button, b] { button(b, false); }, std::move(done)}};
    };
    // A skill locks the other skills and the changes of form for a while.
    auto usable = [&](const char* path) {
        // The path is captured by value because the returned function outlives this call. The
        // button is looked up afresh at each poll, and a missing one counts as not usable yet.
        return [&, path] {
            GameObject* go = obj(path);
            Button* b = go ? go->getComponent<Button>() : nullptr;
            return b && b->interactable && go->activeInHierarchy();
        };
    };
    auto ready = [&](const char* controls) {
        // Both parts are needed before the next press: the new form's controls are on screen and
        // the change itself has finished.
        return [&, controls] { return shown(controls) && !gm->isTransforming; };
    };
    bool firedUnderTheDialog = false;
    std::vector<Step> steps;
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // Each skill waits for the button that a later step needs, not for its own: the whack is done
    // once Crouching can be pressed, and the slam once ToCrocButton can.
    add(tap("X: whack", SDL_CONTROLLER_BUTTON_X, usable("Canvas/PlayerControls/RobotControls/Crouching")));
    add(tap("Y: crouching slam", SDL_CONTROLLER_BUTTON_Y, usable("Canvas/PlayerControls/RobotControls/ToCrocButton")));
    add({{"LT down: the robot fires", [&] { leftTrigger(true); }, [&] { return held(robotFire); }},
         {"LT up: it stops", [&] { leftTrigger(false); }, [&] { return !held(robotFire); }}});
    add(tap("Start: pause", SDL_CONTROLLER_BUTTON_START, [&] { return shown("Canvas1/PauseDialouge"); }));
    // There is nothing to wait for when a press should do nothing. The proof is in `taps`: any
    // control reached here, even the dialog's Restart or Menu, would add an entry between
    // PauseButton and ResumeButton.
    for (auto b : {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER})
        add(tap("in the dialog", b, always));
    // Holding fire leaves no entry in `taps`, so the fire button is read directly, in a step of
    // its own after the pull has had frames to arrive. The dialog must still be up then, or the
    // step never finishes.
    add({{"LT down in the dialog", [&] { leftTrigger(true); }, always},
         {"LT held in the dialog",
          [&] { firedUnderTheDialog = held(robotFire); },
          [&] { return shown("Canvas1/PauseDialouge"); }},
         {"LT up in the dialog", [&] { leftTrigger(false); }, always}});
    add(tap("B: resume", SDL_CONTROLLER_BUTTON_B, [&] { return !shown("Canvas1/PauseDialouge"); }));
    add(tap("LB: the crocodile", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ready("Canvas/CrocControls")));
    add(tap("X: flame", SDL_CONTROLLER_BUTTON_X, usable("Canvas/CrocControls/ChargeButton")));
    add(tap("Y: charge", SDL_CONTROLLER_BUTTON_Y, usable("Canvas/CrocControls/ToRobotButton")));
    add({{"LT down: the crocodile fires", [&] { leftTrigger(true); }, [&] { return held(crocFire); }},
         {"LT up: it stops", [&] { leftTrigger(false); }, [&] { return !held(crocFire); }}});
    add(tap("LB: back to the robot", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ready("Canvas/PlayerControls/RobotControls")));
    add(tap("up: the car", SDL_CONTROLLER_BUTTON_DPAD_UP, ready("DriveCanvas")));
    // The same trigger that fires for the other two forms must only brake here, so the car's fire
    // button is checked as not held at the same time.
    add({{"LT down: the car brakes", [&] { leftTrigger(true); }, [&] { return held(brake) && !held(carFire); }},
         {"LT up: the brake lets go", [&] { leftTrigger(false); }, [&] { return !held(brake); }}});
    add(tap("up: back to the robot", SDL_CONTROLLER_BUTTON_DPAD_UP, ready("Canvas/PlayerControls/RobotControls")));

    size_t at = 0;
    bool acted = false;
    int waited = 0;
    std::string stuck;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    AppOptions opts;
    opts.dataDir = assets_.path();
    opts.width = 480;
    opts.height = 270;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 0) return;
        if (frame == 1) {
            pinLoadedLibraries();
            padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
            pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
            return;
        }
        // If no pad could be opened, the run ends at frame 2 instead of waiting out the limit, and
        // the assertion on padIndex reports a failed attach.
        bool end = at == steps.size() || !pad;
        if (!end && !acted) {
            steps[at].act();
            acted = true;
            waited = 0;
        } else if (!end && steps[at].done()) {
            // The next step acts on the following frame, so a step takes at least two: X goes down
            // at frame 2, is checked at 3, comes up at 4 and is first checked for its effect at 5.
            ++at;
            acted = false;
        } else if (!end && ++waited > 900) {  // some 15 s at 60 frames a second
            // Keeps the name of the step that ran out of time, so the failure message says where
            // the sequence stopped; it stays empty when the steps all complete.
            stuck = steps[at].what;
            end = true;
        }
        if (end) {
            if (pad) SDL_JoystickClose(pad);
            if (padIndex >= 0) SDL_JoystickDetachVirtual(padIndex);
            e.quit();
        }
    });
    unsetenv("SDL_VIDEODRIVER");
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    ASSERT_EQ(host->run(eng(), opts), 0);
    ASSERT_GE(padIndex, 0) << "SDL could not make a virtual gamepad";
    EXPECT_EQ(stuck, "") << "the step that never came about";
    EXPECT_FALSE(firedUnderTheDialog);
    // The exact list also rules out extra taps: the left trigger adds none, and the three buttons
    // tried in the dialog leave no trace between PauseButton and ResumeButton.
    EXPECT_EQ(taps, (std::vector<std::string>{"RobotControls/Whack", "RobotControls/Crouching", "Canvas1/PauseButton",
                                              "PauseDialouge/ResumeButton", "RobotControls/ToCrocButton",
                                              "CrocControls/FlameButton", "CrocControls/ChargeButton",
                                              "CrocControls/ToRobotButton", "RobotControls/ToCarButton",
                                              "DriveCanvas/ToRobotButton"}));
}
