/*
 * Turns the text of an input script into a list of timed steps, and checks the widget paths those
 * steps name against the paths found in the scene files. Each line is split into words, the words
 * are parsed into one step, and the first bad line ends the parse with its file and line number in
 * the error. Separately, the index reads the scene list, expands templates and gathers object
 * paths. The last check needs both results, a parsed script and a loaded index. Nothing here runs
 * a step or looks at a live scene.
 */
#include "platform/harness/Script.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/JsonFile.h"

namespace engine::harness {
namespace {

// Splits a line into words. Double quotes group words with spaces ("Main
// Camera"), also inside a word (name="Win Screen"); '#' outside quotes starts
// a comment. False with *why on an unclosed quote.
bool tokenize(const std::string& line, std::vector<std::string>& out, std::string* why) {
    std::string cur;
    // `have` says that a word has begun, even an empty one: "" sets it and yields an empty word,
    // while a run of spaces yields none.
    bool inQuote = false, have = false;
    for (char c : line) {
        if (inQuote) {
            if (c == '"') inQuote = false;
            else cur += c;
            continue;
        }
        // Ends the line even in the middle of a word: Menu#x gives Menu, which is pushed after the
        // loop.
        if (c == '#') break;
        if (c == '"') {
            inQuote = true;
            have = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // A carriage return separates words like a space, so a file with CRLF line ends leaves
            // none on its last word.
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (inQuote) {
        *why = "unclosed quote";
        return false;
    }
    if (have) out.push_back(cur);
    return true;
}

bool parseNumber(const std::string& s, double& out) {
    // strtod would read nothing from an empty word and stop at its end, which the test below would
    // take for a valid 0.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole word must be used up, so 1.5s fails at the s. The finite test refuses inf, nan and
    // overflows such as 1e999.
    return end && *end == '\0' && std::isfinite(out);
}

// Checks only the spelling; a well-formed name that no key has still passes. The cast keeps
// isalnum defined for bytes above 127.
bool validKeyName(const std::string& k) {
    if (k.empty()) return false;
    for (char c : k)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

struct ActionInfo {
    const char* name;
    ScriptStep::Action action;
};
// Read both ways, from word to action and back in actionName(). A new action needs a row here, a
// case in parseLine() if it takes arguments, and its word in the "unknown action" message, which
// is written out by hand.
constexpr ActionInfo kActions[] = {
    {"press", ScriptStep::Action::Press}, {"release", ScriptStep::Action::Release},
    {"click", ScriptStep::Action::Click}, {"hold", ScriptStep::Action::Hold},
    {"drag", ScriptStep::Action::Drag},   {"key", ScriptStep::Action::Key},
    {"wait", ScriptStep::Action::Wait},   {"quit", ScriptStep::Action::Quit},
};

// Parses one non-empty line into `step`; false with *why.
bool parseLine(const std::vector<std::string>& w, ScriptStep& step, std::string* why) {
    // Index of the next unread word. It moves on only past words that were accepted, so whatever
    // is left at the end is an error.
    size_t i = 0;
    // Reads the next word as a number that is never negative, and not zero either when `positive`
    // is set. The message quotes w[i - 1], so at least one word must have been read before the
    // call.
    auto number = [&](const std::string& what, double& out, bool positive) {
        if (i >= w.size()) {
            *why = what + " expected after '" + w[i - 1] + "'";
            return false;
        }
        if (!parseNumber(w[i], out) || out < 0 || (positive && out == 0)) {
            *why = "bad " + what + " '" + w[i] + "' (expected a number " + (positive ? "> 0" : ">= 0") + ")";
            return false;
        }
        ++i;
        return true;
    };
    // The caller skips lines without words, so w[0] exists. A line that starts with neither "at"
    // nor "after" keeps the timing of a new ScriptStep.
    if (w[0] == "at") {
        i = 1;
        step.timing.kind = StepTiming::Kind::At;
        if (!number("time", step.timing.value, false)) return false;
    } else if (w[0] == "after") {
        i = 1;
        step.timing.kind = StepTiming::Kind::AfterGame;
        if (!number("time", step.timing.value, false)) return false;
        // The unit is optional: "after 2" counts game time, "after 2 real" real time and "after 2
        // frames" frames. Only frames must be whole, so "after 2.5 frames" is refused.
        if (i < w.size() && (w[i] == "frames" || w[i] == "frame")) {
            if (step.timing.value != std::floor(step.timing.value)) {
                *why = "bad frame count '" + w[i - 1] + "' (expected a whole number)";
                return false;
            }
            step.timing.kind = StepTiming::Kind::AfterFrames;
            ++i;
        } else if (i < w.size() && w[i] == "real") {
            step.timing.kind = StepTiming::Kind::AfterReal;
            ++i;
        }
    }
    if (i >= w.size()) {
        *why = "an action is missing after the time";
        return false;
    }
    const ActionInfo* info = nullptr;
    for (auto& a : kActions)
        if (w[i] == a.name) info = &a;
    if (!info) {
        *why = "unknown action '" + w[i] + "' (expected press, release, click, hold, drag, key, wait or quit)";
        return false;
    }
    step.action = info->action;
    const std::string verb = w[i++];
    auto needTarget = [&](const char* what) {
        if (i >= w.size()) {
            *why = verb + " needs " + what;
            return false;
        }
        step.target = w[i++];
        return true;
    };
    using A = ScriptStep::Action;
    switch (step.action) {
        case A::Press:
        case A::Release:
        case A::Click:
            if (!needTarget("a widget path")) return false;
            break;
        case A::Hold:
            if (!needTarget("a widget path")) return false;
            if (!number("duration", step.duration, true)) return false;
            break;
        case A::Drag: {
            if (!needTarget("a widget path")) return false;
            double x, y;
            // number() refuses negative values, so the axes have a check of their own: "drag Pad
            // -1 0.5" gives x = -1, y = 0.5.
            for (double* v : {&x, &y}) {
                if (i >= w.size() || !parseNumber(w[i], *v) || *v < -1 || *v > 1) {
                    *why = "drag needs two axis values in -1..1" +
                           (i < w.size() ? ", got '" + w[i] + "'" : std::string());
                    return false;
                }
                ++i;
            }
            step.x = static_cast<float>(x);
            step.y = static_cast<float>(y);
            // Any word left here must be a duration, so "drag Pad 1 0 fast" is reported as a bad
            // duration.
            if (i < w.size() && !number("duration", step.duration, true)) return false;
            break;
        }
        case A::Key:
            if (!needTarget("a key name")) return false;
            if (!validKeyName(step.target)) {
                *why = "bad key name '" + step.target + "' (letters, digits and '_' only)";
                return false;
            }
            if (i < w.size() && !number("duration", step.duration, true)) return false;
            break;
        case A::Wait:
            if (i >= w.size()) {
                *why = "wait needs a record type, e.g. 'wait scene name=Menu'";
                return false;
            }
            step.eventType = w[i++];
            // "wait scene name=Menu within 5" gives the type scene, the field name = Menu and a
            // timeout of 5. "within" may stand between fields, and the last one given wins.
            while (i < w.size()) {
                if (w[i] == "within") {
                    ++i;
                    if (!number("timeout", step.timeout, true)) return false;
                    continue;
                }
                // Splits at the first '=': a=b=c gives a and b=c, and name= asks for an empty
                // value. A condition without a name, such as =x, is refused.
                size_t eq = w[i].find('=');
                if (eq == std::string::npos || eq == 0) {
                    *why = "bad field condition '" + w[i] + "' (expected name=value)";
                    return false;
                }
                step.eventFields.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
                ++i;
            }
            break;
        case A::Quit:
            break;
    }
    if (step.action == A::Wait && step.timing.kind != StepTiming::Kind::Now) {
        *why = "a wait takes no time of its own (it starts when the step before it is done)";
        return false;
    }
    // Also catches a path with a space but no quotes: "click Main Camera" takes Main as its target
    // and stops at Camera.
    if (i < w.size()) {
        *why = "unexpected '" + w[i] + "' after " + verb;
        return false;
    }
    return true;
}

}  // namespace

const char* actionName(ScriptStep::Action a) {
    for (auto& i : kActions)
        if (i.action == a) return i.name;
    return "?";
}

// On false, *error is set and `out` still holds the steps before the bad line, so the caller must
// not use it as a whole script.
bool parseScript(const std::string& text, const std::string& file, Script& out, std::string* error) {
    out.file = file;
    out.steps.clear();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Below every time number() accepts, so the first "at" always passes.
    double lastAt = -1;
    int lastAtLine = 0;
    while (std::getline(in, line)) {
        ++n;
        std::vector<std::string> words;
        std::string why;
        ScriptStep step;
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        step.line = n;
        bool ok = tokenize(line, words, &why);
        if (ok && words.empty()) continue;
        if (ok) ok = parseLine(words, step, &why);
        if (ok && step.timing.kind == StepTiming::Kind::At) {
            // Only "at" steps are compared with each other, and equal times are allowed: 5 then 5
            // passes, 5 then 3 fails.
            if (step.timing.value < lastAt) {
                std::ostringstream s;
                s << "time " << step.timing.value << " is earlier than the time of line " << lastAtLine << " ("
                  << lastAt << ")";
                why = s.str();
                ok = false;
            }
            lastAt = step.timing.value;
            lastAtLine = n;
        }
        if (!ok) {
            *error = file + ":" + std::to_string(n) + ": " + why;
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    return true;
}

// ---------------------------------------------------------------------------
namespace {
using nlohmann::json;

// Through the engine's reader, so the index meets the same limits as the loader.
bool readJson(const std::string& path, json& out) { return readJsonFile(path, out, nullptr); }

// Adds the path of `obj` and then those of its children, parents first: Menu, then Menu/Play. An
// object that is given up on takes its whole subtree with it, so checkWidgets() will not know
// those paths.
void collect(const json& obj, const std::string& prefix, const std::string& assetsDir, int depth,
             std::vector<std::string>& paths) {
    if (!obj.is_object() || depth > 16) return;  // deeper than any real scene: a template cycle
    // An instance takes its template's hierarchy (itself perhaps an instance),
    // its own name and its extra children.
    json body = obj;
    // Each round replaces the body with its template, merged with the instance's name and
    // children, and goes on while that template names another. An instance Play of a template with
    // child Label, adding a child Icon, gives Play, Play/Label and Play/Icon. The hop limit ends a
    // chain of templates that name each other.
    for (int hop = 0; hop < 16 && body.contains("template") && body["template"].is_string(); ++hop) {
        const std::string name = body["template"].get<std::string>();
        // Template names stay inside the assets folder, as the loader requires.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name[0] == '.')
            return;
        json tpl;
        if (!readJson(assetsDir + "/templates/" + name + ".json", tpl) ||
            !tpl.is_object())
            return;  // the engine reports a missing template when it loads the scene
        if (body.contains("name")) tpl["name"] = body["name"];
        if (body.contains("children") && body["children"].is_array()) {
            if (!tpl.contains("children") || !tpl["children"].is_array()) tpl["children"] = json::array();
            for (auto& c : body["children"]) tpl["children"].push_back(c);
        }
        // Other fields of the instance are dropped, as paths depend only on names and children.
        body = std::move(tpl);
    }
    if (!body.contains("name") || !body["name"].is_string()) return;
    std::string path = prefix.empty() ? body["name"].get<std::string>() : prefix + "/" + body["name"].get<std::string>();
    paths.push_back(path);
    if (body.contains("children") && body["children"].is_array())
        for (auto& c : body["children"]) collect(c, path, assetsDir, depth + 1, paths);
}
}  // namespace

// Fails only when the scene list itself cannot be used. Paths are added to those already held, so
// a second call extends the index.
bool WidgetIndex::load(const std::string& assetsDir, std::string* error) {
    json list;
    if (!readJson(assetsDir + "/scenes.json", list) || !list.contains("scenes") || !list["scenes"].is_array()) {
        *error = "cannot read the scene list " + assetsDir + "/scenes.json";
        return false;
    }
    for (auto& e : list["scenes"]) {
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) continue;
        json scene;
        // A broken scene is reported by the engine when it loads; here it offers no widgets.
        if (!readJson(assetsDir + "/" + e["file"].get<std::string>(), scene)) continue;
        if (!scene.contains("objects") || !scene["objects"].is_array()) continue;
        for (auto& o : scene["objects"]) {
            std::vector<std::string> found;
            collect(o, "", assetsDir, 0, found);
            paths_.insert(paths_.end(), found.begin(), found.end());
        }
    }
    return true;
}

bool WidgetIndex::contains(const std::string& path) const {
    for (auto& p : paths_)
        if (p == path) return true;
    return false;
}

// Stops at the first unknown path. A path passes if any listed scene has it, whichever scene is
// running when the step comes. Key, wait and quit steps name no widget.
bool checkWidgets(const Script& script, const WidgetIndex& index, std::string* error) {
    using A = ScriptStep::Action;
    for (auto& s : script.steps) {
        if (s.action == A::Key || s.action == A::Wait || s.action == A::Quit) continue;
        if (!index.contains(s.target)) {
            *error = script.file + ":" + std::to_string(s.line) + ": unknown widget '" + s.target +
                     "' (no object has this path in any scene of the scene list)";
            return false;
        }
    }
    return true;
}

}  // namespace engine::harness
