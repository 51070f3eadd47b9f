#include "platform/audio/ClipLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace engine {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The synthesisers, in the order of their names below.
enum class Synth {
    Crack, RisingHiss, Boom, Thud, HeavyThud, ServoSweep, ArpeggioUp, ArpeggioDown,
    Click, Smack, Whoosh, FlutterHiss, Growl, MotorHum, Chime, Tune, Beep,
};
const std::vector<std::string> kSynthNames = {
    "crack", "rising_hiss", "boom", "thud", "heavy_thud", "servo_sweep", "arpeggio_up", "arpeggio_down",
    "click", "smack", "whoosh", "flutter_hiss", "growl", "motor_hum", "chime", "tune", "beep",
};

bool synthNamed(const std::string& name, Synth& out) {
    for (size_t i = 0; i < kSynthNames.size(); ++i)
        if (kSynthNames[i] == name) {
            out = static_cast<Synth>(i);
            return true;
        }
    return false;
}

// What a name no entry matches gets: a soft two-tone beep.
constexpr float kUnknownLength = 0.5f;
constexpr float kMaxLength = 60.0f;

// A small deterministic noise source (xorshift), independent of the game's random draws.
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t s_;
};

// One-pole low-pass filter.
struct LowPass {
    float y = 0;
    float run(float x, float cutoffHz, float rate) {
        float a = 1.0f - std::exp(-kTwoPi * cutoffHz / rate);
        y += a * (x - y);
        return y;
    }
};

float note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

float triangle(float phase) {
    float p = phase - std::floor(phase);
    return 4.0f * std::fabs(p - 0.5f) - 1.0f;
}

float saw(float phase) { return 2.0f * (phase - std::floor(phase)) - 1.0f; }

// Envelope of a plucked note: a short attack, then an exponential fall.
float pluck(float t, float attack, float decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) * decay);
}

// The samples of a clip: `synth` for `length` seconds, its noise seeded by
// the clip's name (two clips of one synthesiser differ in their noise).
std::vector<float> make(Synth synth, const std::string& name, float length, bool loop) {
    const float rate = static_cast<float>(ClipLibrary::sampleRate());
    const size_t n = static_cast<size_t>(length * rate);
    std::vector<float> s(n, 0.0f);
    uint32_t seed = 2166136261u;  // FNV-1a of the name: the same noise on every platform
    for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    Noise noise(seed | 1u);
    LowPass lp, lp2;
    float phase = 0, phase2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float u = t / length;  // 0..1 through the clip
        float v = 0;
        if (synth == Synth::Crack) {
            v = lp.run(noise.next(), 3000.0f, rate) * std::exp(-t * 35.0f) * 1.6f +
                std::sin(kTwoPi * 110.0f * t) * std::exp(-t * 25.0f) * 0.6f;
        } else if (synth == Synth::RisingHiss) {
            float env = std::min(1.0f, t / 0.05f) * (1.0f - u);
            phase += (180.0f + 500.0f * u) / rate;
            v = lp.run(noise.next(), 800.0f + 2500.0f * u, rate) * env * 1.2f + std::sin(kTwoPi * phase) * env * 0.3f;
        } else if (synth == Synth::Boom) {
            v = lp.run(noise.next(), 1800.0f * std::exp(-t * 2.5f) + 80.0f, rate) * std::exp(-t * 2.8f) * 2.2f +
                std::sin(kTwoPi * 48.0f * t) * std::exp(-t * 3.5f) * 0.7f;
        } else if (synth == Synth::Thud) {
            v = std::sin(kTwoPi * 85.0f * t) * std::exp(-t * 45.0f) * 0.9f +
                lp.run(noise.next(), 1200.0f, rate) * std::exp(-t * 90.0f) * 0.8f;
        } else if (synth == Synth::HeavyThud) {
            phase += (60.0f - 25.0f * u) / rate;
            v = std::sin(kTwoPi * phase) * std::exp(-t * 4.5f) +
                lp.run(noise.next(), 600.0f, rate) * std::exp(-t * 12.0f) * 1.5f;
        } else if (synth == Synth::ServoSweep) {
            phase += (180.0f + 900.0f * u * u) / rate;
            float body = (std::sin(kTwoPi * phase) > 0 ? 0.35f : -0.35f) * std::sin(kTwoPi * 0.5f * u);
            float tick = std::fmod(t, 0.1f) < 0.006f ? noise.next() * 0.8f : 0.0f;
            v = lp.run(body, 2500.0f, rate) + tick;
        } else if (synth == Synth::ArpeggioUp) {
            const int steps[] = {3, 7, 10, 15};  // C5 E5 G5 C6
            int k = std::min(3, static_cast<int>(t / 0.25f));
            float nt = t - 0.25f * static_cast<float>(k);
            float f = note(steps[k]);
            float env = pluck(nt, 0.01f, k == 3 ? 1.8f : 6.0f);
            v = (std::sin(kTwoPi * f * t) + 0.3f * std::sin(kTwoPi * 2 * f * t)) * env * 0.6f;
        } else if (synth == Synth::ArpeggioDown) {
            const int steps[] = {-2, -4, -7, -9};  // G4 F4 D4 C4
            int k = std::min(3, static_cast<int>(t / 0.4f));
            float nt = t - 0.4f * static_cast<float>(k);
            float f = note(steps[k]);
            v = triangle(f * t) * pluck(nt, 0.02f, k == 3 ? 1.2f : 3.0f) * 0.6f;
        } else if (synth == Synth::Click) {
            v = std::sin(kTwoPi * 1500.0f * t) * std::exp(-t * 80.0f);
        } else if (synth == Synth::Smack) {
            v = lp.run(noise.next(), 2500.0f, rate) * std::exp(-t * 40.0f) * 1.3f +
                std::sin(kTwoPi * 260.0f * t) * std::exp(-t * 30.0f) * 0.5f;
        } else if (synth == Synth::Whoosh) {
            float band = lp.run(noise.next(), 400.0f + 1600.0f * u, rate) - lp2.run(noise.next(), 200.0f, rate);
            v = band * std::sin(kTwoPi * 0.5f * u) * 2.0f;
        } else if (synth == Synth::FlutterHiss) {
            float flutter = 0.7f + 0.3f * std::sin(kTwoPi * 9.0f * t);
            v = lp.run(noise.next(), 900.0f, rate) * flutter * std::min(1.0f, t / 0.08f) * (1.0f - u * u) * 2.0f;
        } else if (synth == Synth::Growl) {
            phase += (75.0f + 8.0f * std::sin(kTwoPi * 6.0f * t)) / rate;
            v = lp.run(saw(phase) + 0.4f * noise.next(), 700.0f, rate) * std::sin(kTwoPi * 0.5f * u) * 1.4f;
        } else if (synth == Synth::MotorHum) {
            // A whole number of cycles in the clip, so that it loops without a click.
            phase += 60.0f / rate;
            phase2 += 120.0f / rate;
            v = lp.run(saw(phase) * 0.5f + saw(phase2) * 0.25f, 500.0f, rate);
        } else if (synth == Synth::Chime) {
            float f = t < 0.12f ? note(14) : note(19);
            v = std::sin(kTwoPi * f * t) * pluck(t < 0.12f ? t : t - 0.12f, 0.005f, 7.0f) * 0.7f;
        } else if (synth == Synth::Tune) {
            // Eight bars of two beats: a bass line under a short repeating figure, 120 beats a minute.
            const int bass[] = {-21, -21, -16, -16, -19, -19, -14, -17};
            const int lead[] = {3, 7, 10, 7, 5, 8, 12, 8};
            int bar = std::min(7, static_cast<int>(t));
            float bt = t - static_cast<float>(bar);
            float half = std::fmod(t, 0.5f);
            int leadIndex = (static_cast<int>(t * 2.0f) + bar) % 8;
            v = triangle(note(bass[bar]) * t) * pluck(bt, 0.01f, 1.5f) * 0.35f +
                std::sin(kTwoPi * note(lead[leadIndex]) * t) * pluck(half, 0.01f, 5.0f) * 0.25f;
        } else {  // Synth::Beep
            v = std::sin(kTwoPi * (u < 0.5f ? 660.0f : 520.0f) * t) * std::sin(kTwoPi * 0.5f * u) * 0.5f;
        }
        s[i] = v;
    }
    // Loudest sample at 0.8 for every preset, and fade the last few
    // milliseconds so a clip never ends in a click (loops excepted).
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (float& v : s) v *= 0.8f / peak;
    if (!loop) {
        const size_t fade = std::min<size_t>(n, static_cast<size_t>(0.004f * rate));
        for (size_t i = 0; i < fade; ++i) s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    return s;
}

struct Entry {
    ClipPreset preset;
    Synth synth;
};

// One clip, made once for the whole run. Either the frame or the worker
// makes it, whichever asks first; whoever finishes first publishes its
// samples (both are the same: synthesis is deterministic) and the other's
// are dropped. Nobody ever waits for the other.
struct Made {
    Entry entry;
    std::atomic<const std::vector<float>*> ready{nullptr};
    std::vector<float> byFrame, byWorker;  // each written by its own thread only
};

// Made clips are kept by everything that makes them, for the whole run: a
// voice may hold a clip's samples while another table comes into use.
struct Library {
    std::vector<Entry> table;
    std::vector<ClipPreset> presets;  // the table as it was given
    // Written by the frame's thread only; the worker reaches clips through
    // the pointers it was handed, which stay valid (map nodes never move).
    std::map<std::tuple<std::string, int, float, bool>, std::unique_ptr<Made>> made;

    // The background worker and its queue.
    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<Made*> queue;
    std::thread worker;
    bool stopping = false;
    bool busy = false;

    ~Library() { stop(); }

    Made& slot(const Entry& e) {
        auto key = std::make_tuple(e.preset.name, static_cast<int>(e.synth), e.preset.length, e.preset.loop);
        auto& m = made[key];
        if (!m) {
            m = std::make_unique<Made>();
            m->entry = e;
        }
        return *m;
    }
    const std::vector<float>& clip(const Entry& e) {
        Made& m = slot(e);
        if (const std::vector<float>* r = m.ready.load(std::memory_order_acquire)) return *r;
        // Not made yet (or the worker is at it): make it here, now, so the
        // sound starts in this frame whatever the worker is doing.
        m.byFrame = make(e.synth, e.preset.name, e.preset.length, e.preset.loop);
        const std::vector<float>* mine = &m.byFrame;
        const std::vector<float>* expected = nullptr;
        if (m.ready.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return m.byFrame;
        m.byFrame = {};  // the worker was first: its samples are the ones
        return *expected;
    }
    const std::vector<float>& unknown() {
        static const std::vector<float> tone = make(Synth::Beep, "", kUnknownLength, false);
        return tone;
    }
    // The entry with the longest name `name` begins with.
    const Entry* find(const std::string& name) const {
        const Entry* best = nullptr;
        for (const Entry& e : table)
            if ((!best || e.preset.name.size() > best->preset.name.size()) && name.compare(0, e.preset.name.size(), e.preset.name) == 0)
                best = &e;
        return best;
    }

    // Hands the table's clips not made yet to the worker, shortest first
    // (the most clips ready soonest; the long music is wanted last, after
    // the first pages).
    void prepareInBackground() {
        std::vector<Made*> jobs;
        for (const Entry& e : table) {
            Made& m = slot(e);
            if (!m.ready.load(std::memory_order_acquire)) jobs.push_back(&m);
        }
        if (jobs.empty()) return;
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const Made* a, const Made* b) { return a->entry.preset.length < b->entry.preset.length; });
        {
            std::lock_guard<std::mutex> lock(queueLock);
            for (Made* m : jobs)
                if (std::find(queue.begin(), queue.end(), m) == queue.end()) queue.push_back(m);
        }
        if (!worker.joinable()) {
            worker = std::thread([this] { work(); });
            // It runs when a core has nothing else to do: it must never take
            // time from a frame (a frame that needs a clip first makes it).
            // Its priority is only ever changed from this thread.
            setIdlePriority(worker.native_handle(), true);
        }
        queueSignal.notify_one();
    }
    void work() {
        std::unique_lock<std::mutex> lock(queueLock);
        while (true) {
            busy = false;
            queueSignal.notify_all();
            queueSignal.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            Made* m = queue.front();
            queue.pop_front();
            busy = true;
            lock.unlock();
            if (!m->ready.load(std::memory_order_acquire)) {
                const Entry& e = m->entry;
                m->byWorker = make(e.synth, e.preset.name, e.preset.length, e.preset.loop);
                const std::vector<float>* expected = nullptr;
                if (!m->ready.compare_exchange_strong(expected, &m->byWorker, std::memory_order_acq_rel))
                    m->byWorker = {};  // the frame was first
            }
            lock.lock();
        }
    }
    // Whoever waits for the worker gives it the waiter's priority meanwhile:
    // on a busy machine an idle-priority thread could otherwise be kept from
    // running for seconds while the waiter (a test, the program's exit) stands.
    void waitUntilIdle() {
        if (worker.joinable()) setIdlePriority(worker.native_handle(), false);
        {
            std::unique_lock<std::mutex> lock(queueLock);
            queueSignal.wait(lock, [this] { return stopping || (queue.empty() && !busy) || !worker.joinable(); });
        }
        if (worker.joinable()) setIdlePriority(worker.native_handle(), true);
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(queueLock);
            stopping = true;
            queue.clear();
        }
        queueSignal.notify_all();
        if (worker.joinable()) {
            setIdlePriority(worker.native_handle(), false);  // it finishes the clip it is making
            worker.join();
        }
        stopping = false;
    }
#if defined(__linux__)
    static bool setIdlePriority(pthread_t thread, bool idle) {
        sched_param none{};
        return pthread_setschedparam(thread, idle ? SCHED_IDLE : SCHED_OTHER, &none) == 0;
    }
#else
    static bool setIdlePriority(std::thread::native_handle_type, bool) { return false; }
#endif
};

Library& library() {
    static Library lib;
    return lib;
}

}  // namespace

const std::vector<std::string>& ClipLibrary::synths() { return kSynthNames; }

std::vector<ClipPreset> ClipLibrary::parseTable(const nlohmann::json& data, const std::string& file,
                                                std::vector<std::string>& errors) {
    std::vector<ClipPreset> out;
    if (!data.is_object() || !data.contains("clips") || !data["clips"].is_array()) {
        errors.push_back(file + ": expected an object with a \"clips\" array");
        return out;
    }
    const nlohmann::json& clips = data["clips"];
    for (size_t i = 0; i < clips.size(); ++i) {
        const nlohmann::json& c = clips[i];
        std::string where = file + ": clip " + std::to_string(i);
        if (c.is_object() && c.contains("name") && c["name"].is_string()) where += " (\"" + c["name"].get<std::string>() + "\")";
        auto fail = [&](const std::string& what) { errors.push_back(where + ": " + what); };
        if (!c.is_object()) {
            fail("expected an object");
            continue;
        }
        ClipPreset p;
        bool ok = true;
        for (const auto& [key, value] : c.items()) {
            if (key == "name") {
                if (!value.is_string() || value.get<std::string>().empty()) {
                    fail("\"name\" must be a text that is not empty");
                    ok = false;
                } else p.name = value.get<std::string>();
            } else if (key == "synth") {
                Synth unused;
                if (!value.is_string() || !synthNamed(value.get<std::string>(), unused)) {
                    std::string known;
                    for (const std::string& n : kSynthNames) known += (known.empty() ? "" : ", ") + n;
                    fail("\"synth\" must be one of " + known + ", found " + value.dump());
                    ok = false;
                } else p.synth = value.get<std::string>();
            } else if (key == "length") {
                if (!value.is_number() || !(value.get<double>() > 0) || value.get<double>() > kMaxLength) {
                    fail("\"length\" must be a number of seconds above 0 and at most " + std::to_string(int(kMaxLength)) +
                         ", found " + value.dump());
                    ok = false;
                } else p.length = static_cast<float>(value.get<double>());
            } else if (key == "loop") {
                if (!value.is_boolean()) {
                    fail("\"loop\" must be true or false, found " + value.dump());
                    ok = false;
                } else p.loop = value.get<bool>();
            } else {
                fail("unknown key \"" + key + "\" (a clip has name, synth, length and loop)");
                ok = false;
            }
        }
        if (!ok) continue;
        if (p.name.empty() || p.synth.empty() || p.length <= 0) {
            fail("needs a \"name\", a \"synth\" and a \"length\"");
            continue;
        }
        if (std::any_of(out.begin(), out.end(), [&](const ClipPreset& o) { return o.name == p.name; })) {
            fail("the name is already in the table");
            continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

void ClipLibrary::setTable(std::vector<ClipPreset> table) {
    Library& lib = library();
    lib.table.clear();
    lib.presets.clear();
    for (ClipPreset& p : table) {
        Synth s;
        if (p.name.empty() || !(p.length > 0) || p.length > kMaxLength || !synthNamed(p.synth, s)) {
            Log::error("clip '" + p.name + "' left out of the clip table: it needs a name, a length and one of the synthesisers");
            continue;
        }
        lib.presets.push_back(p);
        lib.table.push_back({std::move(p), s});
    }
}

const std::vector<ClipPreset>& ClipLibrary::table() { return library().presets; }

void ClipLibrary::prepare() {
    Library& lib = library();
    for (const Entry& e : lib.table) lib.clip(e);
}

void ClipLibrary::prepareInBackground() { library().prepareInBackground(); }

void ClipLibrary::waitForBackground() { library().waitUntilIdle(); }

size_t ClipLibrary::madeCount() {
    size_t n = 0;
    for (const auto& [key, m] : library().made) n += m->ready.load(std::memory_order_acquire) != nullptr;
    return n;
}

std::vector<std::string> ClipLibrary::presets() {
    std::vector<std::string> out;
    for (const Entry& e : library().table) out.push_back(e.preset.name);
    return out;
}

std::string ClipLibrary::presetOf(const std::string& name) {
    const Entry* e = library().find(name);
    return e ? e->preset.name : "";
}

float ClipLibrary::length(const std::string& name) {
    const Entry* e = library().find(name);
    return e ? e->preset.length : kUnknownLength;
}

const std::vector<float>& ClipLibrary::samples(const std::string& name) {
    Library& lib = library();
    if (const Entry* e = lib.find(name)) return lib.clip(*e);
    static std::set<std::string> warned;
    if (warned.insert(name).second)
        Log::warning("sound clip '" + name + "' matches no preset; a " + std::to_string(kUnknownLength) +
                     " s tone stands in");
    return lib.unknown();
}

std::vector<float> ClipLibrary::synthesise(const std::string& preset) {
    const Entry* e = library().find(preset);
    return e ? make(e->synth, e->preset.name, e->preset.length, e->preset.loop) : make(Synth::Beep, "", kUnknownLength, false);
}

}  // namespace engine
