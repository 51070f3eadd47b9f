// The short on-screen message (the phone's toast): one line near the bottom
// of the screen for a few seconds of real time, so it also times out while
// the game is paused. A new message replaces the one showing.
#pragma once

#include <string>

#include "platform/Engine.h"

namespace engine {

class Toast : public System {
public:
    static constexpr float kShort = 2.0f;  // seconds
    static constexpr float kLong = 3.5f;

    static void show(const std::string& text, float seconds = kShort);
    static void hide();
    static bool visible();
    // The message showing, or "" when none.
    static std::string text();
    // How many messages were shown since the engine started.
    static int shownCount();

private:
    static Toast* instance();
    std::string text_;
    double until_ = 0;
    int count_ = 0;
};

}  // namespace engine
