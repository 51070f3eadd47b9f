// Plays a parsed script while it lives: each frame, at the start of the input
// step, it gives the inputs whose time has come and watches the trace for the
// record a wait asks for. Inputs go through giveInput() like any finger's.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/harness/InputPort.h"
#include "platform/harness/Script.h"

namespace engine::harness {

class ScriptPlayer {
public:
    explicit ScriptPlayer(Script script);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Every step done and every held input released.
    bool finished() const { return next_ >= script_.steps.size() && pending_.empty(); }
    // A wait ran out of time; the script stopped there.
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }

    void onFrameStart();  // called by the frame hook; public for tests that drive frames by hand

private:
    struct Pending {
        bool byFrame;  // due at frame `due` (a key tap), else at game time `due`
        double due;
        InputEvent input;
    };
    bool ready(const ScriptStep& s) const;
    void run(const ScriptStep& s);
    void advance();  // the current step is done: anchor the next one
    void onRecord(const nlohmann::json& rec);

    Script script_;
    size_t next_ = 0;
    double anchorGame_ = 0, anchorReal_ = 0;
    long long anchorFrame_ = 0;
    bool waitMatched_ = false;
    std::vector<Pending> pending_;
    bool failed_ = false;
    std::string failure_;
    int frameHook_ = 0;
    int traceSink_ = 0;
};

}  // namespace engine::harness
