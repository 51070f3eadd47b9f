/*
 * Turns JSON text into a checked settings record and back, and keeps the one record the running
 * program uses. Reading goes from open() through load() and parse() to fromJson(), which starts
 * from the defaults, overwrites them with the values that pass, and collects a message for each
 * that does not. load() decides from those messages whether the file on disk has to be replaced.
 * Changes travel the other way: a caller edits current(), then commit() hands the values to the
 * engine and saves them. The path and the found flag are shared by open(), commit() and
 * resetForTests(), so open() has to come first for commit() to write anything.
 */
#include "platform/PlayerSettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/audio/AudioListener.h"
#include "platform/input/Joystick.h"
#include "platform/render/PictureStyles.h"
#include "platform/render/Renderer.h"
#include "platform/window/KeyboardControls.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// These names must match the ones toJson() writes and fromJson() reads. A setting left out here
// would also land in `unknown`, and operator== compares that too.
const char* const kKnown[] = {"masterVolume", "musicVolume",  "effectsVolume",    "frameRateCap",     "shadows",
                              "resolutionScale", "antialiasing", "colourBlindPalette", "joystickDeadZone", "joystickFloating", "keys"};

// A number in [lo, hi] under `key`, else a fault and the default stays.
void readNumber(const nlohmann::json& j, const char* key, float& out, float lo, float hi, std::vector<std::string>& faults) {
    // An absent key is no fault: a file with only some of the settings is valid.
    if (!j.contains(key)) return;
    const nlohmann::json& v = j[key];
    if (!v.is_number()) {
        faults.push_back(std::string("'") + key + "' must be a number, found " + v.type_name());
        return;
    }
    const double d = v.get<double>();
    // The range is tested on the double, before narrowing: 1.00000001 is refused although it would
    // round to 1 as a float. NaN compares false with both bounds, so only the isfinite test stops
    // it.
    if (!std::isfinite(d) || d < lo || d > hi) {
        std::ostringstream m;
        m << "'" << key << "' must be from " << lo << " to " << hi << ", found " << v.dump();
        faults.push_back(m.str());
        return;
    }
    out = static_cast<float>(d);
}

void readBool(const nlohmann::json& j, const char* key, bool& out, std::vector<std::string>& faults) {
    if (!j.contains(key)) return;
    if (!j[key].is_boolean()) {
        faults.push_back(std::string("'") + key + "' must be true or false, found " + j[key].dump());
        return;
    }
    out = j[key].get<bool>();
}

// The stamp is UTC to the second. A second faulty file within the same second gets "-2" after the
// same stamp, the next "-3", so an earlier one is not overwritten. If the existence check itself
// fails, exists() returns false and the loop ends.
std::string asideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; fs::exists(name, ec); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Empty until open() is called; commit() then applies without saving.
std::string g_path;
bool g_found = false;

}  // namespace

bool PlayerSettings::operator==(const PlayerSettings& o) const {
    // Floats are compared exactly, and the carried-over entries count as well: two records with
    // equal settings but different `unknown` are unequal.
    return masterVolume == o.masterVolume && musicVolume == o.musicVolume && effectsVolume == o.effectsVolume &&
           frameRateCap == o.frameRateCap && shadows == o.shadows && resolutionScale == o.resolutionScale &&
           antialiasing == o.antialiasing && colourBlindPalette == o.colourBlindPalette && joystickDeadZone == o.joystickDeadZone &&
           joystickFloating == o.joystickFloating && keys == o.keys && unknown == o.unknown;
}

RenderQuality PlayerSettings::quality() const {
    RenderQuality q;
    q.shadows = shadows;
    q.resolutionScale = resolutionScale;
    // Only on or off is stored, so the sample count comes from the high preset.
    q.antialiasing = antialiasing ? RenderQuality::high().antialiasing : 0;
    return q;
}

void PlayerSettings::setQuality(bool high) {
    const RenderQuality q = high ? RenderQuality::high() : RenderQuality::low();
    shadows = q.shadows;
    resolutionScale = q.resolutionScale;
    antialiasing = q.antialiasing > 0;
}

// Exact comparison works because setQuality() copies the same preset values. False does not imply
// the low preset: a mix, such as shadows on at a lower resolution, gives false too.
bool PlayerSettings::highQuality() const {
    const RenderQuality h = RenderQuality::high();
    return shadows == h.shadows && resolutionScale == h.resolutionScale && antialiasing == (h.antialiasing > 0);
}

nlohmann::json PlayerSettings::toJson() const {
    // Starting from the unknown entries and then assigning the known ones means a known setting
    // wins if a name occurs in both.
    nlohmann::json j = unknown.is_object() ? unknown : nlohmann::json::object();
    // Floats widen to double here, so 0.8f is written as roughly 0.8000000119; narrowing it on
    // reading gives the same float back.
    j["masterVolume"] = masterVolume;
    j["musicVolume"] = musicVolume;
    j["effectsVolume"] = effectsVolume;
    j["frameRateCap"] = frameRateCap;
    j["shadows"] = shadows;
    j["resolutionScale"] = resolutionScale;
    j["antialiasing"] = antialiasing;
    j["colourBlindPalette"] = colourBlindPalette;
    j["joystickDeadZone"] = joystickDeadZone;
    j["joystickFloating"] = joystickFloating;
    j["keys"] = keys;
    return j;
}

PlayerSettings PlayerSettings::fromJson(const nlohmann::json& j, std::vector<std::string>& faults) {
    PlayerSettings s;
    if (!j.is_object()) {
        faults.push_back(std::string("expected an object of settings, found ") + j.type_name());
        return s;
    }
    readNumber(j, "masterVolume", s.masterVolume, 0, 1, faults);
    readNumber(j, "musicVolume", s.musicVolume, 0, 1, faults);
    readNumber(j, "effectsVolume", s.effectsVolume, 0, 1, faults);
    if (j.contains("frameRateCap")) {
        const nlohmann::json& v = j["frameRateCap"];
        bool ok = false;
        // Only an integer is accepted: 60.0 is a fault even though it equals 60. Comparing as 64
        // bits keeps a huge number from wrapping round to a valid cap.
        if (v.is_number_integer())
            for (int c : kCaps) ok |= v.get<int64_t>() == c;
        if (ok) s.frameRateCap = v.get<int>();
        else faults.push_back("'frameRateCap' must be 30, 60 or 0 (unlimited), found " + v.dump());
    }
    readBool(j, "shadows", s.shadows, faults);
    readNumber(j, "resolutionScale", s.resolutionScale, 0.5f, 1, faults);
    readBool(j, "antialiasing", s.antialiasing, faults);
    readBool(j, "colourBlindPalette", s.colourBlindPalette, faults);
    readNumber(j, "joystickDeadZone", s.joystickDeadZone, 0, 0.5f, faults);
    readBool(j, "joystickFloating", s.joystickFloating, faults);
    if (j.contains("keys")) {
        const nlohmann::json& k = j["keys"];
        if (!k.is_object()) {
            faults.push_back(std::string("'keys' must be an object of a control's key and the key chosen for it, found ") +
                             k.type_name());
        } else {
            std::set<std::string> taken;
            // The entries come in the sorted order of their names, not in file order, and the
            // first claim on a key wins. With {"F": "e", "B": "E"}, B is visited first and gets
            // "E"; F is then a fault, as both compare as "E".
            for (auto it = k.begin(); it != k.end(); ++it) {
                const std::string where = "'keys' entry '" + it.key() + "'";
                if (!it.value().is_string()) {
                    faults.push_back(where + " must be a key's name, found " + it.value().dump());
                    continue;
                }
                const std::string key = it.value().get<std::string>();
                std::string upper = key;
                // toupper() is undefined for negative values, which a plain char of a non-ASCII
                // name can hold, hence the unsigned cast.
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (KeyboardControls::reservedKey(it.key()) || KeyboardControls::reservedKey(key)) {
                    faults.push_back(where + ": the movement keys, Escape and Return cannot be chosen, found '" + key + "'");
                } else if (!taken.insert(upper).second) {
                    faults.push_back(where + ": '" + key + "' is already chosen for another control");
                } else {
                    s.keys[it.key()] = key;
                }
            }
        }
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : kKnown) known |= it.key() == k;
        // The test goes by name, so a known setting with a bad value is not carried along here; it
        // was reported above.
        if (!known) s.unknown[it.key()] = it.value();
    }
    return s;
}

PlayerSettings PlayerSettings::parse(const std::string& text, std::vector<std::string>& faults) {
    // The last argument turns exceptions off: bad text yields a discarded value instead, and empty
    // text does so too.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        faults.push_back(text.empty() ? "it is empty" : "it is not valid JSON");
        return {};
    }
    return fromJson(j, faults);
}

PlayerSettings PlayerSettings::load(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        Log::debug("settings: no '" + path + "' yet; using the defaults");
        return {};
    }
    std::vector<std::string> faults;
    PlayerSettings s;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // True when the file could not be opened. An empty file passes and is reported by parse().
        if (!in && !in.eof()) {
            faults.push_back("it cannot be read");
        } else {
            s = parse(text.str(), faults);
        }
    }
    if (faults.empty()) return s;
    std::string what;
    for (const std::string& f : faults) what += (what.empty() ? "" : "; ") + f;
    // The player's file is kept for a look (and for the values it had), a
    // fresh one is written with what was good in it.
    const std::string aside = asideName(path);
    fs::rename(path, aside, ec);
    // Returning without saving leaves the faulty file untouched where it is; a save would replace
    // the only copy.
    if (ec) {
        Log::error("settings: '" + path + "': " + what + "; the defaults stand in for those values (the file could not be moved aside: " +
                   ec.message() + ")");
        return s;
    }
    Log::error("settings: '" + path + "': " + what + "; the defaults stand in for those values, the file was moved to '" +
               aside + "'");
    std::string err;
    if (!s.save(path, &err)) Log::error("settings: " + err);
    return s;
}

bool PlayerSettings::save(const std::string& path, std::string* error) const {
    return writeTextFileAtomically(path, toJson().dump(2) + "\n", error);
}

void PlayerSettings::apply() const {
    AudioListener::setVolume(masterVolume);
    AudioListener::setBusVolume(AudioBus::Music, musicVolume);
    AudioListener::setBusVolume(AudioBus::Effects, effectsVolume);
    Application::setFrameRateCap(frameRateCap);
    // Without an engine or a renderer the quality is skipped, while the other values are still
    // handed over.
    if (Engine::exists())
        if (Renderer* r = Engine::current().system<Renderer>()) r->setQuality(quality());
    PictureStyles::setColourBlind(colourBlindPalette);
    Joystick::setDeadZone(joystickDeadZone);
    Joystick::setFloating(joystickFloating);
    KeyboardControls::setChosenKeys(keys);
}

PlayerSettings& PlayerSettings::current() {
    static PlayerSettings s;
    return s;
}

const std::string& PlayerSettings::currentPath() { return g_path; }

void PlayerSettings::open(const std::string& path) {
    g_path = path;
    std::error_code ec;
    // Taken before load(), which may move the file aside, so a faulty file counts as found.
    // Nothing reaches the engine here; that takes apply().
    g_found = fs::exists(path, ec);
    current() = load(path);
}

bool PlayerSettings::hasFile() { return g_found; }

bool PlayerSettings::commit() {
    // Applied before saving, so a change holds for this run even when the write fails and false is
    // returned.
    current().apply();
    if (g_path.empty()) return true;  // a run without a data folder (tests): applied only
    std::string err;
    if (current().save(g_path, &err)) return g_found = true;
    Log::error("settings not saved: " + err);
    return false;
}

void PlayerSettings::resetForTests() {
    g_path.clear();
    g_found = false;
    // Assigns into the same object, so references from current() stay valid. The engine keeps the
    // values applied last.
    current() = {};
}

}  // namespace engine
