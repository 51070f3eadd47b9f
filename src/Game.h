#pragma once

namespace game {
// The title shown in the window and the splash page.
extern const char* const kTitle;
}  // namespace game
