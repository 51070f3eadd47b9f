/*
 * Writes a run's inputs and unusual frame times to a text file as they happen, and feeds them back
 * later at the same frame numbers. While recording, the input observer and the frame-start hook
 * send their lines through writeLine(), and the end-of-frame hook flushes them. For a replay,
 * parse() checks the whole text before anything runs, restoreState() fills the store, and start()
 * hooks in the frame times and onFrameStart(). Those later steps rely on parse() having returned
 * true.
 */
#include "platform/harness/SessionRecord.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Time.h"
#include "platform/harness/FrameHooks.h"

namespace engine::harness {

using nlohmann::json;

namespace {
constexpr int kFormat = 2;      // 2: devices of a window, frame times
constexpr int kOldestFormat = 1;
// Recorder and replay share this value: a frame of exactly this length gets no line, and
// frameDelta() fills it in again. Changing it would alter the timing of records already written.
constexpr double kHeadlessDelta = 1.0 / 60.0;

// The header's key, which says the file is a record of this program: "<name>_record".
std::string headerKey() { return Application::name() + "_record"; }

// Floats are wrapped in an object so that their type survives the text: an int 3 is written as 3,
// a float 3 as {"float": 3.0}, and restoreState() picks the setter by that shape.
json storeSnapshot() {
    json out = json::object();
    for (auto& [key, v] : Store::instance().entries()) {
        if (auto* i = std::get_if<int>(&v)) out[key] = *i;
        else if (auto* f = std::get_if<float>(&v)) out[key] = {{"float", *f}};
        else out[key] = std::get<std::string>(v);
    }
    return out;
}
}  // namespace

bool SessionRecorder::open(const std::string& path, uint64_t seed, const std::string& scene, std::string* error) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        *error = "cannot write the record file '" + path + "': " + std::strerror(errno);
        return false;
    }
    path_ = path;
    writeLine({{headerKey(), kFormat}, {"seed", seed}, {"scene", scene}, {"store", storeSnapshot()}});
    observer_ = addInputObserver([this](const InputEvent& e) {
        writeLine({{"frame", Time::frameCount()}, {"input", e.toJson()}});
    });
    startHook_ = addFrameStartHook([this] {
        // A window's frames last what they last; the replay needs each one.
        if (!Engine::exists()) return;
        double dt = Engine::current().frameRealDelta();
        if (dt != kHeadlessDelta) writeLine({{"frame", Time::frameCount()}, {"dt", dt}});
    });
    hook_ = addEndOfFrameHook([this] {
        if (file_ && dirty_) std::fflush(file_);
        dirty_ = false;
    });
    // Flushed at once so that a run that dies in its first frame still leaves a header, which
    // parse() accepts as a record ending at frame 0.
    std::fflush(file_);
    return true;
}

void SessionRecorder::writeLine(const json& j) {
    if (!file_) return;
    // An indent of -1 keeps the object on one line, which parse() depends on. With the replace
    // handler, bytes that are not UTF-8 become replacement characters; the default handler would
    // throw.
    std::string line = j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    dirty_ = true;
}

// The observer and hooks are removed before the end line is written, since parse() refuses any
// line after it. A second call, or the destructor's, returns at once because file_ is null.
void SessionRecorder::close() {
    if (!file_) return;
    removeInputObserver(observer_);
    removeFrameHook(hook_);
    removeFrameHook(startHook_);
    writeLine({{"end", Time::frameCount()}});
    if (std::fclose(file_) != 0) Log::error("the record file '" + path_ + "' could not be completed");
    file_ = nullptr;
}

// ---------------------------------------------------------------------------
bool SessionReplay::load(const std::string& path, std::string* error) {
    std::string text;
    // A record is a file that --record wrote: a device or a pipe (/dev/zero)
    // would be read up to the limit before its first line is refused.
    std::error_code ec;
    const auto kind = std::filesystem::status(path, ec).type();
    // Directories and failed status queries pass this test and are left to readTextFile(), whose
    // reason is put into the message below.
    if (!ec && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::directory) {
        *error = "cannot read the record file: " + path + ": not a regular file (a record is a file written by --record)";
        return false;
    }
    if (!readTextFile(path, text, kMaxRecordBytes, error)) {
        *error = "cannot read the record file: " + *error;
        return false;
    }
    return parse(text, path, error);
}

// Reads line by line and stops at the first bad one. Earlier results are cleared first, so one
// object can parse several records, but after a false return the members hold whatever came before
// the bad line.
bool SessionReplay::parse(const std::string& text, const std::string& path, std::string* error) {
    inputs_.clear();
    deltas_.clear();
    endFrame_ = -1;
    header_ = SessionHeader{};
    int n = 0;
    bool haveHeader = false;
    auto fail = [&](const std::string& why) {
        *error = path + ":" + std::to_string(n) + ": " + why;
        return false;
    };
    // A frame number as the record writes it: a whole number from 0 up.
    auto frameOf = [](const json& v, int64_t& out) {
        // The parser stores non-negative integers as unsigned, so a value above INT64_MAX must be
        // caught before the conversion would wrap it.
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX))) return false;
        out = v.get<int64_t>();
        return out >= 0;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        ++n;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() > kMaxRecordLineBytes)
            return fail("the line is longer than the limit of " + byteSizeText(kMaxRecordLineBytes));
        json j;
        std::string why;
        if (!parseJsonText(line, "", j, &why)) return fail("not a JSON object (" + why + ")");
        if (!j.is_object()) return fail("not a JSON object");
        if (!haveHeader) {
            if (!j.contains(headerKey())) return fail("not a session record (the header line is missing)");
            const json& v = j[headerKey()];
            if (!v.is_number_integer() || v.get<int64_t>() < kOldestFormat || v.get<int64_t>() > kFormat)
                return fail("record format " + v.dump() + " is not supported");
            if (!j.contains("seed") || !j["seed"].is_number_unsigned()) return fail("the header has no seed");
            header_.seed = j["seed"].get<uint64_t>();
            if (auto s = j.find("scene"); s != j.end()) {
                if (!s->is_string()) return fail("the start scene " + s->dump() + " is not a text");
                header_.scene = s->get<std::string>();
            }
            if (auto st = j.find("store"); st != j.end()) {
                if (!st->is_object()) return fail("the stored values are not an object of names and values");
                header_.store = *st;
            } else {
                header_.store = json::object();
            }
            // restoreState() converts these without checking, so each value must fit one of three
            // shapes: 3 and {"float": 0.5} pass, while 3000000000 and a bare 0.5 are refused.
            for (auto& [k, v] : header_.store.items()) {
                const bool whole = v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > INT32_MAX) &&
                                   v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
                const bool text = v.is_string();
                const bool real = v.is_object() && v.size() == 1 && v.contains("float") && v["float"].is_number() &&
                                  std::fabs(v["float"].get<double>()) <= std::numeric_limits<float>::max();
                if (!whole && !text && !real)
                    return fail("the stored value of '" + k +
                                "' is neither a 32-bit whole number, a float ({\"float\": number}) nor a text");
            }
            haveHeader = true;
            continue;
        }
        // endFrame_ stays -1 until an end line is read, so it doubles as the flag for having seen
        // one.
        if (endFrame_ >= 0) return fail("a line after the end of the session");
        if (j.contains("end")) {
            if (!frameOf(j["end"], endFrame_)) return fail("the end frame is not a whole number from 0 up");
            if (!inputs_.empty() && endFrame_ < inputs_.back().frame) return fail("the session ends before its last input");
            continue;
        }
        int64_t frame = 0;
        if (!j.contains("frame") || !frameOf(j["frame"], frame)) return fail("an input without a frame number");
        if (j.contains("dt")) {
            if (!j["dt"].is_number() || !(j["dt"].get<double>() >= 0) || j["dt"].get<double>() > 3600)
                return fail("the frame time " + j["dt"].dump() + " is not a number of seconds from 0 to 3600");
            deltas_[frame] = j["dt"].get<double>();
            continue;
        }
        Entry e{frame, {}};
        // onFrameStart() walks the list with a single index, so frames must not decrease. Several
        // inputs may share a frame: 5, 5, 9 passes, 5, 9, 7 does not.
        if (!inputs_.empty() && e.frame < inputs_.back().frame) return fail("frames go backwards");
        if (!j.contains("input") || !InputEvent::fromJson(j["input"], e.input)) return fail("not a valid input");
        inputs_.push_back(std::move(e));
    }
    if (!haveHeader) return fail("the file is empty");
    // A record cut short (the game crashed) replays up to its last input.
    if (endFrame_ < 0) endFrame_ = inputs_.empty() ? 0 : inputs_.back().frame;
    return true;
}

void SessionReplay::restoreState() const {
    Store& s = Store::instance();
    for (auto& [k, v] : header_.store.items()) {
        if (v.is_number_integer()) s.setInt(k, v.get<int>());
        else if (v.is_string()) s.setString(k, v.get<std::string>());
        else s.setFloat(k, static_cast<float>(v["float"].get<double>()));
    }
}

double SessionReplay::frameDelta(int64_t frame) const {
    auto it = deltas_.find(frame);
    return it == deltas_.end() ? kHeadlessDelta : it->second;
}

// Both callbacks hold this object's address, so it has to stay alive and in place until stop().
void SessionReplay::start() {
    stop();
    next_ = 0;
    hook_ = addFrameStartHook([this] { onFrameStart(); });
    // The frame about to run is the one after the current count.
    AppHooks::setFrameDelta([this] { return frameDelta(Time::frameCount() + 1); });
}

void SessionReplay::stop() {
    // A nonzero hook_ marks a replay that was started, so stopping one that never ran leaves the
    // frame-delta override alone.
    if (hook_) {
        removeFrameHook(hook_);
        AppHooks::setFrameDelta(nullptr);
    }
    hook_ = 0;
}

// Gives each input that is due, moving next_ past it. The test is <= rather than ==, so if the
// first call comes at frame 3, inputs recorded at 1 and 2 are given then instead of blocking the
// list.
void SessionReplay::onFrameStart() {
    int64_t f = Time::frameCount();
    while (next_ < inputs_.size() && inputs_[next_].frame <= f) giveInput(inputs_[next_++].input);
    // Checked after the inputs, so those of the last frame are still given before the engine is
    // told to quit.
    if (f >= endFrame_ && Engine::exists()) Engine::current().quit();
}

}  // namespace engine::harness
