// Recording and replaying a session. A record is JSON lines: a header with
// the seed, the start scene and the store as it was when the run began, then
// every input given through giveInput() with its frame, the real time of
// every frame that was not 1/60 s (a window's frames), then the frame the
// session ended at (docs/SCRIPTING.md). Played back headless by the same
// build, it gives the same trace, frame for frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/harness/InputPort.h"

namespace engine::harness {

// The largest record read: an hour in a window with the mouse moving is
// some 30 MB.
inline constexpr size_t kMaxRecordBytes = 256u << 20;
// The longest line: the header holds every stored value.
inline constexpr size_t kMaxRecordLineBytes = 4u << 20;

struct SessionHeader {
    uint64_t seed = 0;
    std::string scene;      // empty: the first scene of the list
    nlohmann::json store;   // {"key": 3, "other": "text", "f": {"float": 0.5}}
};

class SessionRecorder {
public:
    SessionRecorder() = default;
    ~SessionRecorder() { close(); }
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Writes the header (seed, scene, the store's values now) and starts
    // recording inputs. False with *error naming the file and the reason.
    bool open(const std::string& path, uint64_t seed, const std::string& scene, std::string* error);
    // Writes the end line with the current frame and closes the file.
    void close();
    bool isOpen() const { return file_ != nullptr; }

private:
    void writeLine(const nlohmann::json& j);
    std::FILE* file_ = nullptr;
    std::string path_;
    int observer_ = 0;
    int hook_ = 0;
    int startHook_ = 0;
    bool dirty_ = false;
};

class SessionReplay {
public:
    struct Entry {
        int64_t frame;
        InputEvent input;
    };

    // Reads and checks a whole record. False with *error "FILE:LINE: ...".
    bool load(const std::string& path, std::string* error);
    // The same for a record's text; `label` stands for the file in errors.
    bool parse(const std::string& text, const std::string& label, std::string* error);
    const SessionHeader& header() const { return header_; }
    const std::vector<Entry>& inputs() const { return inputs_; }
    // The real time of `frame` as recorded (1/60 s unless the record says otherwise).
    double frameDelta(int64_t frame) const;
    int64_t endFrame() const { return endFrame_; }

    // Writes the recorded store values (call before the first scene opens, on
    // an empty store). The seed is the program's to set, before the engine
    // exists, exactly as the recorded run was seeded.
    void restoreState() const;
    // Gives the recorded inputs at their frames from now on, and ends the run
    // at the recorded last frame.
    void start();
    void stop();
    ~SessionReplay() { stop(); }

private:
    void onFrameStart();
    SessionHeader header_;
    std::vector<Entry> inputs_;
    std::map<int64_t, double> deltas_;
    int64_t endFrame_ = -1;
    size_t next_ = 0;
    int hook_ = 0;
};

}  // namespace engine::harness
