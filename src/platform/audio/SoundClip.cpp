/*
 * Takes a clip's length from the clip library, or zero when unnamed.
 */
#include "platform/audio/SoundClip.h"

#include "platform/audio/ClipLibrary.h"

namespace engine {
float SoundClip::length() const { return name.empty() ? 0.0f : ClipLibrary::length(name); }
}  // namespace engine
