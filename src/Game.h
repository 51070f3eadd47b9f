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
}  // namespace game
