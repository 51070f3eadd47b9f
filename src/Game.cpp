// The game's own facts that the engine asks for.
#include "Game.h"

namespace game {
const char* const kTitle = "Voltarine";
}
