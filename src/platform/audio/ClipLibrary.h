// The game's sound clips by name. Until recorded sounds exist, every clip is
// synthesised from a named preset in code (shot, missile, explosion,
// footstep, stomp, transformation, win, lose, click, ...), deterministically,
// once per run at start. A name is matched to the preset it begins with
// ("footstep_left" is a footstep); a name that matches none gets a short
// neutral tone and one warning.
#pragma once

#include <string>
#include <vector>

namespace engine {

class ClipLibrary {
public:
    // Length in seconds of the named clip (a short default for unknown names).
    static float length(const std::string& name);
    // Mono samples in -1..1 at sampleRate().
    static const std::vector<float>& samples(const std::string& name);
    static int sampleRate() { return 44100; }
    // Makes every preset (the audio system calls it at start; later calls do nothing).
    static void prepare();
    // The preset names.
    static std::vector<std::string> presets();
    // The preset a clip name resolves to ("" for none).
    static std::string presetOf(const std::string& name);
    // Synthesises a preset afresh (the library keeps the first result).
    static std::vector<float> synthesise(const std::string& preset);
};

}  // namespace engine
