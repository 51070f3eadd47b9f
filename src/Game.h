// The game's own facts that the engine asks for: who the program is, the
// keys a gamepad presses and the game's development option (--level). They
// are given to the engine as the game is linked in, before the options are
// read.
#pragma once

namespace game {
// The title shown in the window and the splash page.
extern const char* const kTitle;
// The program's name (messages, data folder, log) and the package identifier (store links).
extern const char* const kProgramName;
extern const char* const kIdentifier;
// The keys the game is built with for the ad network and the crash
// reporter: the defaults of their settings (--ad-app-key, --crash-api-key
// and the environment replace them).
extern const char* const kAdAppKey;
extern const char* const kCrashApiKey;
}  // namespace game
