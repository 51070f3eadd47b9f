// Sound clips by name. Until recorded sounds exist, every clip is made by
// one of the engine's synthesisers (a crack, a rising hiss, a boom, a thud,
// a short tune, ...), deterministically. Which clips exist, the synthesiser
// that makes each and its length come from a clip table, the assets'
// sounds.json (docs/DATA_FORMAT.md), which the audio system reads when it
// starts:
//
//   {"clips": [{"name": "shot", "synth": "crack", "length": 0.18},
//              {"name": "engine", "synth": "motor_hum", "length": 1.0, "loop": true}]}
//
// A clip name is matched to the table's longest name it begins with
// ("footstep_left" is a "footstep"); a name that matches none gets a short
// neutral tone and one warning.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// One entry of the clip table.
struct ClipPreset {
    std::string name;   // the clip names it stands for begin with it
    std::string synth;  // one of ClipLibrary::synths()
    float length = 0;   // seconds
    bool loop = false;  // made to be looped: its end is not faded out
    bool operator==(const ClipPreset&) const = default;
};

class ClipLibrary {
public:
    // Length in seconds of the named clip (a short default for unknown names).
    static float length(const std::string& name);
    // Mono samples in -1..1 at sampleRate(). The reference stays valid for
    // the whole run, whatever table is used later.
    static const std::vector<float>& samples(const std::string& name);
    static int sampleRate() { return 44100; }

    // The synthesisers the engine offers, by the names a clip table uses.
    static const std::vector<std::string>& synths();
    // Reads a clip table (the contents of `file`). A broken entry is left
    // out with an error in `errors` naming the file, the entry and what is
    // wrong; the rest is kept.
    static std::vector<ClipPreset> parseTable(const nlohmann::json& data, const std::string& file,
                                              std::vector<std::string>& errors);
    // Uses `table` from now on (the audio system gives it the assets' table).
    static void setTable(std::vector<ClipPreset> table);
    static const std::vector<ClipPreset>& table();

    // Makes every clip of the table now (clips already made are kept).
    static void prepare();
    // Makes the table's clips on a worker thread that runs only when a core
    // is otherwise idle (the audio system calls it at start). A clip asked
    // for (samples()) before the worker made it is made at once on the
    // asking thread, so a sound is never missing or late: at worst the frame
    // that first plays it pays for making it. Call from the frame's thread.
    static void prepareInBackground();
    // Waits until the worker has nothing left to make (tests, benchmarks).
    static void waitForBackground();
    // Clips made so far (tests, benchmarks).
    static size_t madeCount();
    // The table's clip names.
    static std::vector<std::string> presets();
    // The table's name a clip name resolves to ("" for none).
    static std::string presetOf(const std::string& name);
    // Synthesises a clip of the table afresh (the library keeps the first result).
    static std::vector<float> synthesise(const std::string& preset);
};

}  // namespace engine
