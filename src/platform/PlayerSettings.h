// The player's settings: the volumes (master, music, effects), the frame-rate
// cap, the graphics quality, the colour-blind palette, the joystick's dead
// zone and floating, and the keys the player chose. They live in
// "settings.json" in the data folder, apart from the progress store, and are
// read when the program starts, before the start hooks: an option of the run
// (`--graphics low`) wins for that run and leaves the stored choice as it is.
//
// The file is written beside and renamed over, so a crash never leaves half
// of it. A missing file gives the defaults (one log line). A file that cannot
// be read, or holds a value that is wrong (its type, its range), is moved
// aside as "settings.json.corrupt-<time>", never deleted; every value that
// was good in it is kept and the rest take their defaults, and the log names
// the file and each fault. Entries this version does not know are kept as
// they are and written back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct RenderQuality;

struct PlayerSettings {
    float masterVolume = 1, musicVolume = 1, effectsVolume = 1;  // 0..1
    int frameRateCap = 60;        // frames per second: 30 or 60; 0 for none
    bool shadows = true;          // the sun's shadow map (off: blob shadows)
    float resolutionScale = 1;    // of the 3D view, 0.5..1
    bool antialiasing = true;     // multisampling where the driver has it
    bool colourBlindPalette = false;  // the interface's kind colours swapped (PictureStyles)
    float joystickDeadZone = 0;   // part of the joystick's range that reads 0, 0..0.5
    bool joystickFloating = false;
    // A control's key as the scenes bind it -> the key the player chose.
    std::map<std::string, std::string> keys;
    nlohmann::json unknown = nlohmann::json::object();  // entries of a later version, kept

    static constexpr const char* kFileName = "settings.json";
    static constexpr int kCaps[] = {30, 60, 0};

    bool operator==(const PlayerSettings& o) const;

    RenderQuality quality() const;
    // The two presets of the quality: high (shadow map, full resolution,
    // multisampling) and low (blob shadows, 75 %, none). The other values stay.
    void setQuality(bool high);
    bool highQuality() const;

    nlohmann::json toJson() const;
    // Reads a record; every fault (a value of the wrong type or outside its
    // range, a key that cannot be chosen) is added to `faults` and that value
    // keeps its default.
    static PlayerSettings fromJson(const nlohmann::json& j, std::vector<std::string>& faults);

    // Reads the text of a settings file: as fromJson, and a text that is not
    // JSON is a fault (the defaults stand).
    static PlayerSettings parse(const std::string& text, std::vector<std::string>& faults);
    // Reads the file (see above); logs what was wrong and moves a faulty file aside.
    static PlayerSettings load(const std::string& path);
    bool save(const std::string& path, std::string* error) const;

    // Hands every value to the engine part it belongs to: the mixer's
    // volumes, the frame-rate cap, the renderer's quality (when an engine
    // runs), the palette, the joystick, the keys.
    void apply() const;

    // The settings of this run, and their file: read by the program at start
    // (open), changed by the settings screen (then commit: applied and saved).
    static PlayerSettings& current();
    static const std::string& currentPath();
    static void open(const std::string& path);
    static bool commit();
    // Whether the settings have a file: open() found one or commit() wrote
    // one (false on a first run, or after an update from a version that
    // kept the volume with the window's settings).
    static bool hasFile();
    static void resetForTests();
};

}  // namespace engine
