// The game's sound clips by name. Until recorded sounds exist, every clip is
// synthesised once from a named preset, deterministically.
#pragma once

#include <string>
#include <vector>

namespace engine {

class ClipLibrary {
public:
    // Length in seconds of the named clip (a short default for unknown names).
    static float length(const std::string& name);
    // Mono samples at sampleRate(), made on first use.
    static const std::vector<float>& samples(const std::string& name);
    static int sampleRate() { return 44100; }
};

}  // namespace engine
