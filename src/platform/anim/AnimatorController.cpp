/*
 * Turns a JSON description of animation parameters, clips and layers into a read-only controller,
 * and samples its curves, pose tracks and clip events at a given time. Loading goes from a named
 * asset file to parse, where a reader fills the controller section by section and collects error
 * messages instead of stopping at the first. Names in the file become integer indexes on the way,
 * so parameters and clips have to be read before the states and transitions that refer to them. A
 * single error means no controller is returned. Sampling and event search rely on the ordering
 * that reading sets up: keys ascending in time, events sorted.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace engine {

using json = nlohmann::json;

// The words match the type names readParams accepts, so an error message speaks the same
// vocabulary as the data file. The "?" is reached only by a value outside the enum.
const char* animParamTypeName(AnimParamType t) {
    switch (t) {
        case AnimParamType::Trigger: return "trigger";
        case AnimParamType::Bool: return "bool";
        case AnimParamType::Float: return "float";
        case AnimParamType::Int: return "int";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Sampling.

float AnimCurve::sample(float t) const {
    // A curve is either a plain number or a list of keys; without keys the number holds for every
    // t.
    if (keys.empty()) return constant;
    // Times outside the keys hold the end values. These two returns also guarantee that the search
    // below finds a key after t and that another key stands before it, so both *it and *(it - 1)
    // exist.
    if (t <= keys.front().first) return keys.front().second;
    if (t >= keys.back().first) return keys.back().second;
    // This finds the first key strictly later than t, so of several keys at the same time the last
    // one counts. With keys (0, 0), (1, 3), (1, 5), (2, 5), the value climbs towards 3 just before
    // t = 1 and is 5 at t = 1, which makes a jump.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const auto& k) { return v < k.first; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    float span = b.first - a.first;
    // Between keys (0, 2) and (2, 6) at t = 0.5 the span is 2, the fraction 0.25 and the result 3.
    // The test on span keeps the division away from zero.
    return span > 0 ? lerpUnclamped(a.second, b.second, (t - a.first) / span) : b.second;
}

namespace {
// Same search as AnimCurve::sample, with the blend supplied by the caller. There is no constant to
// fall back on, so keys must not be empty: front() on an empty vector is undefined.
template <class V, class F>
V sampleKeys(const std::vector<std::pair<float, V>>& keys, float t, F blend) {
    if (t <= keys.front().first) return keys.front().second;
    if (t >= keys.back().first) return keys.back().second;
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const auto& k) { return v < k.first; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    float span = b.first - a.first;
    return span > 0 ? blend(a.second, b.second, (t - a.first) / span) : b.second;
}
}  // namespace

// A track may carry only some of position, rotation and scale, so a caller has to check that the
// matching key list is non-empty before sampling it. The same holds for the two functions below.
Vec3 PoseTrack::samplePosition(float t) const {
    return sampleKeys(position, t, [](const Vec3& a, const Vec3& b, float u) { return Vec3::lerp(a, b, u); });
}

// Rotation keys were converted from Euler angles to quaternions when read, so the blend is a
// spherical one between orientations and not a blend of three separate angles.
Quat PoseTrack::sampleRotation(float t) const {
    return sampleKeys(rotation, t, [](const Quat& a, const Quat& b, float u) { return Quat::slerp(a, b, u); });
}

Vec3 PoseTrack::sampleScale(float t) const {
    return sampleKeys(scale, t, [](const Vec3& a, const Vec3& b, float u) { return Vec3::lerp(a, b, u); });
}

// Maps running time to a time within the clip. With length 1.5 and t = 4.0, a looping clip gives
// 1.0 and a non-looping one stays at 1.5; a looping clip at exactly 3.0 is back at 0. The
// remainder is taken in double, so a long running time keeps its precision until the result is
// narrowed.
float wrapClipTime(double t, float length, bool loop) {
    if (t <= 0 || length <= 0) return 0;
    if (!loop) return static_cast<float>(std::min<double>(t, length));
    return static_cast<float>(std::fmod(t, static_cast<double>(length)));
}

// Appends the events passed between two running times, neither of which is wrapped to the clip.
// The range excludes from and includes to, so consecutive steps that share a boundary do not raise
// an event twice; includeStart adds the lower end, for a step with no predecessor. The pointers
// refer to this clip's own event list and hold only as long as that list is unchanged. Earlier
// entries in out are kept.
void AnimClip::crossedEvents(double from, double to, bool includeStart, double passLength, bool loop,
                             std::vector<const AnimEvent*>& out) const {
    // Written as a negated comparison so that a NaN pass length is turned away along with zero and
    // negative ones, before anything is divided by it.
    if (events.empty() || to < from || !(passLength > 0)) return;
    const double len = passLength;
    // The early break depends on the events being sorted by time, which readEvents takes care of.
    auto collect = [&](double lo, double hi, bool inclusive) {
        for (const AnimEvent& e : events) {
            if (e.time > hi) break;
            if (inclusive ? e.time >= lo : e.time > lo) out.push_back(&e);
        }
    };
    // Once playback has gone beyond the end, both bounds clamp to len. With includeStart false the
    // range is then empty, so an event placed exactly at the end is not raised again on later
    // steps.
    if (!loop) {
        // Playback stops at the end of the clip: nothing lies beyond it.
        collect(std::min(from, len), std::min(to, len), includeStart);
        return;
    }
    // A looping clip is passed over again and again; every pass raises the
    // events it covers, and a pass that begins inside this step includes its start.
    int64_t first = static_cast<int64_t>(std::floor(from / len));
    int64_t last = static_cast<int64_t>(std::floor(to / len));
    constexpr int64_t kMaxPasses = 64;  // a pathological step (tiny clip, huge dt) raises a bounded number
    // Keeps the latest passes and drops the earliest ones. Both ends are counted, so the loop
    // below runs at most 65 times.
    if (last - first > kMaxPasses) first = last - kMaxPasses;
    // With len = 1, from = 0.9 and to = 2.1, the passes are 0 to 2 and cover 0.9 to 1, 0 to 1 and
    // 0 to 0.1. A step ending at exactly 1.0 also enters pass 1 with the range 0 to 0, which
    // raises an event at time 0; the next step starts from 1.0 with that point excluded, so it
    // comes only once.
    for (int64_t k = first; k <= last; ++k) {
        double base = static_cast<double>(k) * len;
        double lo = std::max(from - base, 0.0);
        double hi = std::min(to - base, len);
        // Only the first pass can begin in the middle of the clip and so depends on includeStart.
        // Later ones start at 0, a point no earlier step has covered.
        collect(lo, hi, k == first ? includeStart : true);
    }
}

// The result is a position in states, the same number that transitions and defaultState store. No
// match gives -1, which must be checked before it is used as an index.
int AnimLayer::findState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// The map is keyed by std::string, so the view is copied for the lookup. parse fills the map only
// after a read without errors; the result is a position in params, or -1.
int AnimatorController::findParam(std::string_view n) const {
    auto it = paramIndex_.find(std::string(n));
    return it == paramIndex_.end() ? -1 : it->second;
}

// Finds clips declared under "clips" only. A clip written directly inside a state is stored in the
// same vector but is not entered in this index.
int AnimatorController::findClip(std::string_view n) const {
    auto it = clipIndex_.find(std::string(n));
    return it == clipIndex_.end() ? -1 : it->second;
}

int AnimatorController::findLayer(std::string_view n) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == n) return static_cast<int>(i);
    return -1;
}


// ---------------------------------------------------------------------------
// Reading.

namespace {

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

// Fills a controller in place while gathering every problem it meets. Broken items are often
// stored anyway, so that references to them still resolve and one mistake does not set off a chain
// of further messages; this works because parse throws the whole controller away on any error. It
// holds references only, so the controller, file name and error list must outlive it.
class Reader {
public:
    Reader(AnimatorController& c, const std::string& file, std::vector<std::string>& errors)
        : c_(c), file_(file), errors_(errors) {}

    void read(const json& data) {
        if (!data.is_object()) {
            fail("", std::string("expected an object with \"parameters\", \"clips\" and \"layers\", found ") +
                         jsonTypeName(data));
            return;
        }
        // A key outside the list is an error, but reading goes on. A section that is absent is
        // simply skipped.
        keys(data, "", {"parameters", "clips", "layers"});
        if (auto* p = member(data, "parameters")) readParams(*p);
        if (auto* p = member(data, "clips")) readClips(*p);
        if (auto* p = member(data, "layers")) readLayers(*p);
        // Has to come last: states may append clips of their own while the layers are read, and
        // their pose tracks need targets too.
        collectTracks();
    }

    // Name to position maps, built during reading and used to resolve references in layers. They
    // are public so that parse can move them into the finished controller.
    std::unordered_map<std::string, int> paramIndex, clipIndex;

private:
    void fail(const std::string& where, const std::string& msg) {
        errors_.push_back(file_ + ": " + (where.empty() ? "" : where + ": ") + msg);
    }
    // Returns null for an absent key, which lets callers tell "not given" from "given but wrong".
    // The pointer refers into the parsed JSON and is not owned.
    static const json* member(const json& obj, const char* key) {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }
    // Makes a misspelt key visible: "exittime" is reported, where otherwise the setting would be
    // silently ignored.
    void keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : allowed) known = known || it.key() == k;
            if (!known) fail(where, "unknown key \"" + it.key() + "\"");
        }
    }
    // Builds the location part of a message: "clip 'Run'" and "loop" give "clip 'Run', field
    // 'loop'".
    static std::string field(const std::string& where, const char* key) {
        return (where.empty() ? "" : where + ", ") + "field '" + key + "'";
    }
    // False means either absent, with no message, or invalid, with one. An absent key leaves out
    // alone, so whatever the caller put there beforehand acts as the default. A caller that
    // requires the field has to ask member as well.
    bool number(const json& obj, const char* key, const std::string& where, float& out) {
        const json* v = member(obj, key);
        if (!v) return false;
        if (!v->is_number()) {
            fail(field(where, key), std::string("expected a number, found ") + jsonTypeName(*v));
            return false;
        }
        if (!jsonFloat(*v, out)) {
            fail(field(where, key), "number out of the range of a float");
            return false;
        }
        return true;
    }
    bool boolean(const json& obj, const char* key, const std::string& where, bool& out) {
        const json* v = member(obj, key);
        if (!v) return false;
        if (!v->is_boolean()) {
            fail(field(where, key), std::string("expected true or false, found ") + jsonTypeName(*v));
            return false;
        }
        out = v->get<bool>();
        return true;
    }
    // Follows the same contract as number, and treats an empty string as an error. Since out is
    // written only on success, it keeps its earlier content otherwise.
    bool text(const json& obj, const char* key, const std::string& where, std::string& out) {
        const json* v = member(obj, key);
        if (!v) return false;
        if (!v->is_string() || v->get<std::string>().empty()) {
            fail(field(where, key), std::string("expected a name, found ") +
                                        (v->is_string() ? "an empty text" : jsonTypeName(*v)));
            return false;
        }
        out = v->get<std::string>();
        return true;
    }

    // ---- parameters -----------------------------------------------------
    void readParams(const json& j) {
        if (!j.is_object()) {
            fail("\"parameters\"", std::string("expected an object of name: type, found ") + jsonTypeName(j));
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            AnimParam p;
            p.name = it.key();
            std::string where = "parameter " + inQuotes(p.name);
            const json& d = it.value();
            std::string type;
            if (d.is_string()) {
                type = d.get<std::string>();
            } else if (d.is_object()) {
                keys(d, where, {"type", "default"});
                if (!text(d, "type", where, type)) {
                    // text has already reported a type that is present but wrong, so only a
                    // missing one needs a message here. That gives one error per mistake.
                    if (!member(d, "type")) fail(where, "needs a \"type\" (trigger, bool, float or int)");
                    continue;
                }
            } else {
                fail(where, std::string("expected a type name or {\"type\", \"default\"}, found ") + jsonTypeName(d));
                continue;
            }
            if (type == "trigger") p.type = AnimParamType::Trigger;
            else if (type == "bool") p.type = AnimParamType::Bool;
            else if (type == "float") p.type = AnimParamType::Float;
            else if (type == "int") p.type = AnimParamType::Int;
            else {
                fail(where, "unknown type \"" + type + "\" (trigger, bool, float or int)");
                continue;
            }
            if (d.is_object()) {
                // A bad default is reported, but the parameter is still stored, so conditions that
                // name it do not fail as well.
                if (const json* def = member(d, "default")) {
                    std::string fw = field(where, "default");
                    switch (p.type) {
                        case AnimParamType::Trigger: fail(fw, "a trigger has no default (it starts unset)"); break;
                        case AnimParamType::Bool:
                            if (def->is_boolean()) p.b = def->get<bool>();
                            else fail(fw, std::string("expected true or false, found ") + jsonTypeName(*def));
                            break;
                        case AnimParamType::Float:
                            if (!def->is_number()) fail(fw, std::string("expected a number, found ") + jsonTypeName(*def));
                            else if (!jsonFloat(*def, p.f)) fail(fw, "number out of the range of a float");
                            break;
                        case AnimParamType::Int:
                            // The JSON library reads 1.0 as a floating-point number, so an int
                            // parameter needs its default written as 1.
                            if (!def->is_number_integer()) fail(fw, std::string("expected an integer, found ") + jsonTypeName(*def));
                            else if (!jsonInt32(*def, p.i)) fail(fw, "integer out of the 32-bit range");
                            break;
                    }
                }
            }
            // The size before the push is the index the parameter is about to get. This line must
            // also run before the move, which empties p.name.
            paramIndex[p.name] = static_cast<int>(c_.params.size());
            c_.params.push_back(std::move(p));
        }
    }

    // ---- clips ------------------------------------------------------------
    void readClips(const json& j) {
        if (!j.is_object()) {
            fail("\"clips\"", std::string("expected an object of name: clip, found ") + jsonTypeName(j));
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            AnimClip clip;
            clip.name = it.key();
            // Only a clip that is not an object is left out. One with a bad length or bad events
            // is still indexed, so states using it do not add a "no clip" error.
            if (readClip(it.value(), "clip " + inQuotes(clip.name), clip)) {
                clipIndex[clip.name] = static_cast<int>(c_.clips.size());
                c_.clips.push_back(std::move(clip));
            }
        }
    }

    // Returns false only when there is no object to read; other problems show up solely in the
    // error list. The length comes first because event and key times are checked against it.
    bool readClip(const json& d, const std::string& where, AnimClip& clip) {
        if (!d.is_object()) {
            fail(where, std::string("expected an object with a \"length\", found ") + jsonTypeName(d));
            return false;
        }
        keys(d, where, {"length", "loop", "events", "poses"});
        if (!member(d, "length")) fail(where, "needs a \"length\" in seconds");
        else if (number(d, "length", where, clip.length) && !(clip.length > 0))
            fail(field(where, "length"), "must be greater than 0");
        boolean(d, "loop", where, clip.loop);
        if (const json* ev = member(d, "events")) readEvents(*ev, where, clip);
        if (const json* ps = member(d, "poses")) readPoses(*ps, where, clip);
        return true;
    }

    void readEvents(const json& j, const std::string& where, AnimClip& clip) {
        if (!j.is_array()) {
            fail(field(where, "events"), std::string("expected an array, found ") + jsonTypeName(j));
            return;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            const json& e = j[i];
            std::string ew = where + ", event " + std::to_string(i);
            if (!e.is_object()) {
                fail(ew, std::string("expected {\"time\", \"function\"}, found ") + jsonTypeName(e));
                continue;
            }
            keys(e, ew, {"time", "function", "arg"});
            AnimEvent ev;
            bool ok = true;
            // Each check clears ok on its own instead of leaving the loop, so one event can report
            // several mistakes at once.
            if (!member(e, "time")) { fail(ew, "needs a \"time\" in seconds"); ok = false; }
            else if (!number(e, "time", ew, ev.time)) ok = false;
            else if (ev.time < 0 || ev.time > clip.length) {
                fail(field(ew, "time"), "must lie within the clip (0 to " + std::to_string(clip.length) + " s)");
                ok = false;
            }
            if (!member(e, "function")) { fail(ew, "needs a \"function\" (the method to call)"); ok = false; }
            else if (!text(e, "function", ew, ev.function)) ok = false;
            if (const json* a = member(e, "arg")) {
                if (!Arg::fromJson(*a, ev.arg)) {
                    fail(field(ew, "arg"), std::string("expected an int, float, bool or text, found ") + jsonTypeName(*a));
                    ok = false;
                }
            }
            if (ok) clip.events.push_back(std::move(ev));
        }
        // The sort lets crossedEvents stop at the first event beyond its range. It is stable, so
        // events at the same time fire in the order the file lists them.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }

    // Reads [time, x, y, z] keys; make turns the three numbers into the stored value, unchanged
    // for position and scale, through Quat::euler for rotation. The first bad key ends the list,
    // since later time comparisons would mean little.
    template <class V, class Make>
    void readKeys(const json& j, const std::string& where, float length, std::vector<std::pair<float, V>>& out, Make make) {
        if (!j.is_array() || j.empty()) {
            fail(where, std::string("expected a non-empty array of [time, x, y, z] keys, found ") + jsonTypeName(j));
            return;
        }
        // Lower than any time that passes the range check, so the first key cannot fail the
        // ordering test.
        float prev = -1;
        for (size_t i = 0; i < j.size(); ++i) {
            const json& k = j[i];
            std::string kw = where + ", key " + std::to_string(i);
            float f = 0;
            // f is scratch space: the conversion is tried only to prove that all four values fit a
            // float before they are fetched below.
            if (!k.is_array() || k.size() != 4 ||
                !std::all_of(k.begin(), k.end(), [&f](const json& v) { return jsonFloat(v, f); })) {
                fail(kw, "expected [time, x, y, z] (four numbers within the range of a float)");
                return;
            }
            float t = k[0].get<float>();
            if (t < 0 || t > length) {
                fail(kw, "time " + std::to_string(t) + " lies outside the clip (0 to " + std::to_string(length) + " s)");
                return;
            }
            // Equal times are allowed and produce a jump when sampled; only a step backwards is
            // refused, because the samplers search by binary search.
            if (t < prev) {
                fail(kw, "keys must be in ascending time");
                return;
            }
            prev = t;
            out.emplace_back(t, make(Vec3{k[1].get<float>(), k[2].get<float>(), k[3].get<float>()}));
        }
    }

    void readPoses(const json& j, const std::string& where, AnimClip& clip) {
        if (!j.is_object()) {
            fail(field(where, "poses"), std::string("expected an object of child path: keys, found ") + jsonTypeName(j));
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            PoseTrack track;
            track.path = it.key();
            std::string tw = where + ", pose of " + inQuotes(track.path);
            const json& d = it.value();
            if (track.path.empty()) {
                fail(tw, "the child path is empty");
                continue;
            }
            if (!d.is_object()) {
                fail(tw, std::string("expected {\"position\", \"rotation\", \"scale\"}, found ") + jsonTypeName(d));
                continue;
            }
            keys(d, tw, {"position", "rotation", "scale"});
            if (const json* p = member(d, "position"))
                readKeys(*p, tw + ", position", clip.length, track.position, [](const Vec3& v) { return v; });
            if (const json* r = member(d, "rotation"))
                readKeys(*r, tw + ", rotation", clip.length, track.rotation, [](const Vec3& e) { return Quat::euler(e); });
            if (const json* sc = member(d, "scale"))
                readKeys(*sc, tw + ", scale", clip.length, track.scale, [](const Vec3& v) { return v; });
            // All three lists can be empty because none was given or because the given ones failed
            // to read. The failures have their messages already, so only the first case is
            // reported.
            if (track.position.empty() && track.rotation.empty() && track.scale.empty()) {
                if (!member(d, "position") && !member(d, "rotation") && !member(d, "scale"))
                    fail(tw, "needs \"position\", \"rotation\" or \"scale\" keys");
                continue;
            }
            clip.poses.push_back(std::move(track));
        }
    }

    // ---- layers -----------------------------------------------------------
    void readLayers(const json& j) {
        if (!j.is_array()) {
            fail("\"layers\"", std::string("expected an array of layers, found ") + jsonTypeName(j));
            return;
        }
        std::set<std::string> names;
        for (size_t i = 0; i < j.size(); ++i) {
            const json& d = j[i];
            AnimLayer layer;
            // A placeholder that stays if no valid name is given. It contains the index, so two
            // unnamed layers do not also set off the duplicate-name error.
            layer.name = "layer " + std::to_string(i);
            std::string where = "layer " + std::to_string(i);
            if (!d.is_object()) {
                fail(where, std::string("expected an object, found ") + jsonTypeName(d));
                continue;
            }
            if (text(d, "name", where, layer.name)) where = "layer " + inQuotes(layer.name);
            else if (!member(d, "name")) fail(where, "needs a \"name\"");
            if (!names.insert(layer.name).second) fail(where, "two layers share this name");
            keys(d, where, {"name", "weight", "default", "states", "transitions"});
            // The first layer counts fully unless the file says otherwise, while the others start
            // at zero weight and contribute only if given a "weight" or raised later.
            layer.weight = i == 0 ? 1.0f : 0.0f;
            if (number(d, "weight", where, layer.weight) && (layer.weight < 0 || layer.weight > 1))
                fail(field(where, "weight"), "must lie within 0 to 1");
            const json* states = member(d, "states");
            if (!states || !states->is_object() || states->empty()) {
                fail(where, "needs \"states\": an object of state name: state, with at least one state");
                c_.layers.push_back(std::move(layer));
                continue;
            }
            // All states are read before "default" and "transitions", which look them up by name.
            // The JSON library keeps object keys sorted, so state indexes follow the names' order
            // and not the order in the file.
            for (auto it = states->begin(); it != states->end(); ++it) readState(it.key(), it.value(), where, layer);
            std::string def;
            if (text(d, "default", where, def)) {
                layer.defaultState = layer.findState(def);
                if (layer.defaultState < 0) {
                    fail(field(where, "default"), "no state " + inQuotes(def));
                    // Replaces the -1 from the failed lookup, so the field holds a real index even
                    // on the error path.
                    layer.defaultState = 0;
                }
            } else if (!member(d, "default") && layer.states.size() > 1) {
                // A layer with a single state may leave "default" out, as there is nothing to
                // choose between.
                fail(where, "needs a \"default\" state (it has more than one)");
            }
            if (const json* tr = member(d, "transitions")) readTransitions(*tr, where, layer);
            c_.layers.push_back(std::move(layer));
        }
    }

    // A number sets the constant, an array of [time, value] pairs sets the keys, and an absent key
    // leaves the curve as it was. A bad key clears those read so far, so a half-read curve is not
    // kept.
    void readCurve(const json& obj, const char* key, const std::string& where, AnimCurve& out) {
        const json* v = member(obj, key);
        if (!v) return;
        std::string fw = field(where, key);
        if (v->is_number()) {
            if (!jsonFloat(*v, out.constant)) fail(fw, "number out of the range of a float");
            return;
        }
        if (!v->is_array() || v->empty()) {
            fail(fw, std::string("expected a number or an array of [time, value] keys, found ") + jsonTypeName(*v));
            return;
        }
        float prev = -1;
        for (size_t i = 0; i < v->size(); ++i) {
            const json& k = (*v)[i];
            float f = 0;
            if (!k.is_array() || k.size() != 2 || !jsonFloat(k[0], f) || !jsonFloat(k[1], f)) {
                fail(fw + ", key " + std::to_string(i), "expected [time, value] (numbers within the range of a float)");
                out.keys.clear();
                return;
            }
            float t = k[0].get<float>();
            if (t < prev) {
                fail(fw + ", key " + std::to_string(i), "keys must be in ascending time");
                out.keys.clear();
                return;
            }
            prev = t;
            out.keys.emplace_back(t, k[1].get<float>());
        }
    }

    // Adds a state to the layer in every case, even when its value is not an object, so that
    // transitions naming it still find it.
    void readState(const std::string& name, const json& d, const std::string& layerWhere, AnimLayer& layer) {
        std::string where = layerWhere + ", state " + inQuotes(name);
        AnimState s;
        s.name = name;
        // readTransitions takes "*" as a source meaning any state, so a state of that name could
        // not be told apart from it.
        if (name == "*") fail(where, "\"*\" is reserved for transitions from any state");
        if (!d.is_object()) {
            fail(where, std::string("expected an object, found ") + jsonTypeName(d));
            layer.states.push_back(std::move(s));
            return;
        }
        keys(d, where, {"clip", "length", "loop", "speed", "speedParameter", "rootMotion"});
        if (const json* c = member(d, "clip")) {
            if (c->is_string()) {
                auto it = clipIndex.find(c->get<std::string>());
                if (it == clipIndex.end()) fail(field(where, "clip"), "no clip " + inQuotes(c->get<std::string>()) + " in \"clips\"");
                else s.clip = it->second;
            } else if (c->is_object()) {
                // A clip written inside the state takes the state's name and joins the shared clip
                // list, but not clipIndex. Other states therefore cannot refer to it.
                AnimClip inline_;
                inline_.name = name;
                readClip(*c, where + ", clip", inline_);
                s.clip = static_cast<int>(c_.clips.size());
                c_.clips.push_back(std::move(inline_));
            } else {
                fail(field(where, "clip"), std::string("expected a clip name or a clip, found ") + jsonTypeName(*c));
            }
        }
        // The clip supplies length and loop, and the state's own fields, read next, override them.
        // For a clip of 1.2 s and a state "length" of 0.8, the state has 0.8 while the clip keeps
        // 1.2. This copy must stay ahead of those reads.
        if (s.clip >= 0) {
            s.length = c_.clips[static_cast<size_t>(s.clip)].length;
            s.loop = c_.clips[static_cast<size_t>(s.clip)].loop;
        }
        if (number(d, "length", where, s.length) && !(s.length > 0)) fail(field(where, "length"), "must be greater than 0");
        boolean(d, "loop", where, s.loop);
        if (number(d, "speed", where, s.speed) && s.speed < 0)
            fail(field(where, "speed"), "must not be negative (clips are not played backwards)");
        std::string sp;
        // The parameter must be declared as a float; its index is stored only when both the lookup
        // and the type check succeed.
        if (text(d, "speedParameter", where, sp)) {
            auto it = paramIndex.find(sp);
            if (it == paramIndex.end()) fail(field(where, "speedParameter"), "no parameter " + inQuotes(sp));
            else if (c_.params[static_cast<size_t>(it->second)].type != AnimParamType::Float)
                fail(field(where, "speedParameter"), "parameter " + inQuotes(sp) + " is a " +
                                                          animParamTypeName(c_.params[static_cast<size_t>(it->second)].type) +
                                                          ", not a float");
            else s.speedParam = it->second;
        }
        if (const json* rm = member(d, "rootMotion")) {
            std::string rw = where + ", rootMotion";
            if (!rm->is_object()) {
                fail(rw, std::string("expected {\"forward\", \"turn\"}, found ") + jsonTypeName(*rm));
            } else {
                keys(*rm, rw, {"forward", "turn"});
                readCurve(*rm, "forward", rw, s.forward);
                readCurve(*rm, "turn", rw, s.turn);
                // Curves that are given but amount to zero do not switch root motion on.
                s.rootMotion = !s.forward.isZero() || !s.turn.isZero();
            }
        }
        layer.states.push_back(std::move(s));
    }

    // Resolves state names to indexes and stores only transitions with no mistakes. Each one is
    // read to its end even after a problem, so that its errors are all reported together.
    void readTransitions(const json& j, const std::string& layerWhere, AnimLayer& layer) {
        if (!j.is_array()) {
            fail(field(layerWhere, "transitions"), std::string("expected an array, found ") + jsonTypeName(j));
            return;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            const json& d = j[i];
            std::string where = layerWhere + ", transition " + std::to_string(i);
            if (!d.is_object()) {
                fail(where, std::string("expected an object, found ") + jsonTypeName(d));
                continue;
            }
            std::string from, to;
            text(d, "from", where, from);
            text(d, "to", where, to);
            where += " (" + (from.empty() ? "?" : from) + " -> " + (to.empty() ? "?" : to) + ")";
            keys(d, where, {"from", "to", "when", "exitTime", "offset", "toSelf"});
            AnimTransition t;
            bool ok = true;
            // text has reported a wrong type already, so only absence gets a message here. Either
            // way the transition is dropped.
            if (from.empty()) { if (!member(d, "from")) fail(where, "needs \"from\" (a state, or \"*\" for any state)"); ok = false; }
            else if (from == "*") t.from = AnimTransition::kAnyState;
            else if ((t.from = layer.findState(from)) < 0) { fail(field(where, "from"), "no state " + inQuotes(from) + " in this layer"); ok = false; }
            if (to.empty()) { if (!member(d, "to")) fail(where, "needs \"to\" (a state)"); ok = false; }
            else if ((t.to = layer.findState(to)) < 0) { fail(field(where, "to"), "no state " + inQuotes(to) + " in this layer"); ok = false; }
            if (number(d, "exitTime", where, t.exitTime)) {
                // A separate flag is needed because 0 is a valid exit time and so cannot stand for
                // "none". There is no upper limit, so 2.5 is accepted.
                t.hasExitTime = true;
                if (t.exitTime < 0) { fail(field(where, "exitTime"), "must not be negative"); ok = false; }
            }
            if (number(d, "offset", where, t.offset) && (t.offset < 0 || t.offset > 1)) {
                fail(field(where, "offset"), "must lie within 0 to 1 (normalised time of the target state)");
                ok = false;
            }
            boolean(d, "toSelf", where, t.toSelf);
            if (const json* w = member(d, "when")) {
                if (!w->is_array()) {
                    fail(field(where, "when"), std::string("expected an array of conditions, found ") + jsonTypeName(*w));
                    ok = false;
                } else {
                    for (size_t k = 0; k < w->size(); ++k) {
                        AnimCondition c;
                        if (readCondition((*w)[k], where + ", condition " + std::to_string(k), c)) t.conditions.push_back(c);
                        else ok = false;
                    }
                }
            }
            // Testing ok first avoids this message when the list looks empty only because its
            // conditions failed to read.
            if (ok && t.conditions.empty() && !t.hasExitTime) {
                fail(where, "needs at least one condition in \"when\" or an \"exitTime\" (it would fire at once, every frame)");
                ok = false;
            }
            if (!ok) continue;
            // The transition itself lives once in the layer's list; its source state, or the
            // any-state list, holds just this index. Indexes are added in file order, so each list
            // keeps that order too.
            int index = static_cast<int>(layer.transitions.size());
            if (t.from == AnimTransition::kAnyState) layer.anyStateTransitions.push_back(index);
            else layer.states[static_cast<size_t>(t.from)].transitions.push_back(index);
            layer.transitions.push_back(std::move(t));
        }
    }

    // Reads one test, such as {"float": "Speed", "greater": 0.5}: one key names the parameter and
    // its type, another gives the comparison. False means a message has been recorded.
    bool readCondition(const json& d, const std::string& where, AnimCondition& c) {
        if (!d.is_object()) {
            fail(where, std::string("expected an object such as {\"trigger\": \"Dead\"}, found ") + jsonTypeName(d));
            return false;
        }
        keys(d, where, {"trigger", "bool", "float", "int", "equals", "notEquals", "greater", "less"});
        const char* kinds[] = {"trigger", "bool", "float", "int"};
        // Runs parallel to kinds, and which indexes both, so the two arrays must keep the same
        // order.
        const AnimParamType types[] = {AnimParamType::Trigger, AnimParamType::Bool, AnimParamType::Float, AnimParamType::Int};
        int which = -1;
        for (int k = 0; k < 4; ++k)
            if (member(d, kinds[k])) {
                if (which >= 0) {
                    fail(where, "names more than one parameter");
                    return false;
                }
                which = k;
            }
        if (which < 0) {
            fail(where, "needs one of \"trigger\", \"bool\", \"float\" or \"int\" naming a parameter");
            return false;
        }
        std::string pname;
        if (!text(d, kinds[which], where, pname)) return false;
        auto it = paramIndex.find(pname);
        if (it == paramIndex.end()) {
            fail(where, "no parameter " + inQuotes(pname) + " is declared");
            return false;
        }
        const AnimParam& p = c_.params[static_cast<size_t>(it->second)];
        // The type in the condition has to repeat the declared one. This catches a parameter whose
        // type was changed without its conditions.
        if (p.type != types[which]) {
            fail(where, "parameter " + inQuotes(pname) + " is a " + animParamTypeName(p.type) + ", not a " + kinds[which]);
            return false;
        }
        c.param = it->second;
        // Counts the comparison keys present and returns -1 after reporting one that does not fit
        // the type, or a count other than one. An empty allowed list means no comparison may
        // appear, and the result is then 0.
        auto only = [&](std::initializer_list<const char*> allowed, const char* what) {
            int found = 0;
            for (const char* k : {"equals", "notEquals", "greater", "less"}) {
                if (!member(d, k)) continue;
                bool allowedHere = false;
                // One side is made a std::string so that the text is compared; two const char*
                // would compare addresses.
                for (const char* a : allowed) allowedHere = allowedHere || std::string(a) == k;
                if (!allowedHere) {
                    fail(where, std::string("\"") + k + "\" does not apply to a " + kinds[which]);
                    return -1;
                }
                ++found;
            }
            if (found != 1 && allowed.size() > 0) {
                fail(where, std::string("needs exactly one of ") + what);
                return -1;
            }
            return found;
        };
        switch (p.type) {
            case AnimParamType::Trigger:
                c.kind = AnimConditionKind::Trigger;
                // A trigger is tested merely by being named, so any comparison key beside it is an
                // error.
                return only({}, "") == 0;
            case AnimParamType::Bool: {
                if (only({"equals"}, "\"equals\": true or false") < 0) return false;
                c.kind = AnimConditionKind::BoolEquals;
                return boolean(d, "equals", where, c.b);
            }
            case AnimParamType::Float: {
                if (only({"greater", "less"}, "\"greater\" or \"less\"") < 0) return false;
                // The check above leaves exactly one of the two keys, so the absence of "greater"
                // means "less".
                c.kind = member(d, "greater") ? AnimConditionKind::FloatGreater : AnimConditionKind::FloatLess;
                return number(d, member(d, "greater") ? "greater" : "less", where, c.f);
            }
            case AnimParamType::Int: {
                if (only({"equals", "notEquals", "greater", "less"}, "\"equals\", \"notEquals\", \"greater\" or \"less\"") < 0)
                    return false;
                const char* key = member(d, "equals") ? "equals" : member(d, "notEquals") ? "notEquals"
                                : member(d, "greater") ? "greater" : "less";
                c.kind = std::string(key) == "equals"      ? AnimConditionKind::IntEquals
                         : std::string(key) == "notEquals" ? AnimConditionKind::IntNotEquals
                         : std::string(key) == "greater"   ? AnimConditionKind::IntGreater
                                                           : AnimConditionKind::IntLess;
                // The const operator[] requires the key to exist, which holds because key was
                // picked from the one comparison found present.
                const json& v = d[key];
                if (!v.is_number_integer()) {
                    fail(field(where, key), std::string("expected an integer, found ") + jsonTypeName(v));
                    return false;
                }
                if (!jsonInt32(v, c.i)) {
                    fail(field(where, key), "integer out of the 32-bit range");
                    return false;
                }
                return true;
            }
        }
        // Reached only if the parameter's type is none of the enum's values.
        return false;
    }

    // Gives each distinct child path one number shared by all clips. If one clip poses "Arm" and
    // "Hips" and the next only "Hips", trackPaths holds the two paths and the targets are 0, 1 and
    // 1. The same child thus has the same target whichever clip is playing.
    void collectTracks() {
        std::unordered_map<std::string, int> index;
        for (AnimClip& clip : c_.clips)
            for (PoseTrack& t : clip.poses) {
                // emplace leaves an existing entry alone, so it->second is the old number for a
                // known path and the next free one for a new path. The path is appended only in
                // the second case, which keeps numbers and positions in step.
                auto [it, fresh] = index.emplace(t.path, static_cast<int>(c_.trackPaths.size()));
                if (fresh) c_.trackPaths.push_back(t.path);
                t.target = it->second;
            }
    }

    AnimatorController& c_;
    const std::string& file_;
    std::vector<std::string>& errors_;
};

}  // namespace

// All or nothing: returns a complete controller, or null with the reasons appended to errors. The
// result is const, so several users can share it without changing it.
std::shared_ptr<const AnimatorController> AnimatorController::parse(const json& data, const std::string& name,
                                                                    const std::string& file,
                                                                    std::vector<std::string>& errors) {
    auto c = std::make_shared<AnimatorController>();
    c->name = name;
    c->file = file;
    // The caller's list may already hold messages, so success is judged by whether it grew and not
    // by whether it is empty.
    size_t before = errors.size();
    Reader r(*c, file, errors);
    r.read(data);
    if (errors.size() != before) return nullptr;
    // The maps move over only after success; until then findParam and findClip on this controller
    // would find nothing.
    c->paramIndex_ = std::move(r.paramIndex);
    c->clipIndex_ = std::move(r.clipIndex);
    return c;
}

// Reads anim/<name>.json below the assets directory, logs whatever goes wrong and returns null on
// failure. The name is checked first because it becomes part of a file path.
std::shared_ptr<const AnimatorController> AnimatorController::load(const std::string& name) {
    if (!SceneManager::validAssetName(name)) {
        Log::error("animation controller name '" + name + "' is not a valid asset name");
        return nullptr;
    }
    const std::string rel = "anim/" + name + ".json";
    // The path including the assets directory is what error messages show and what the controller
    // remembers; the read itself uses the relative one.
    const std::string file = Engine::current().config().assetsDir + "/" + rel;
    json data;
    std::string err;
    if (!Engine::current().scenes().readJsonFile(rel, data, &err)) {
        Log::error(err + " (animation controller '" + name + "')");
        return nullptr;
    }
    std::vector<std::string> errors;
    auto c = parse(data, name, file, errors);
    if (!c) {
        // Caps the log output: with 27 errors, 20 are printed, then "... and 7 more errors", and
        // the closing line still gives the total of 27.
        const size_t shown = std::min<size_t>(errors.size(), 20);
        for (size_t i = 0; i < shown; ++i) Log::error(errors[i]);
        if (errors.size() > shown) Log::error("... and " + std::to_string(errors.size() - shown) + " more errors");
        Log::error("animation controller '" + name + "' not loaded: " + std::to_string(errors.size()) + " error(s)");
    }
    return c;
}

}  // namespace engine
