/*
 * Feeds one input at a time to the program's own parsers and loaders and turns the outcome into a
 * string: the first complaint, or empty when there was none. Readers that take text are called
 * directly, while the scene loader needs real files and so works in a temporary assets folder.
 * Where data can be written back, the target also reads its own output again and aborts on a
 * difference, which makes a silent mismatch visible as a crash. One process runs many inputs, so
 * targets that touch process-wide state or leftover files clear them between runs.
 */
#include "FuzzTargets.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/PlayerSettings.h"
#include "platform/SceneManager.h"
#include "platform/Store.h"
#include "platform/anim/AnimatorController.h"
#include "platform/harness/Script.h"
#include "platform/harness/SessionRecord.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "platform/sdk/LocalRemoteConfig.h"
#include "platform/sdk/Services.h"
#include "services/AdManager.h"
#include "services/NotificationData.h"
#include "services/RemoteConfigControl.h"

namespace fuzz {
namespace fs = std::filesystem;

namespace {

// Binary mode and an explicit length keep the input byte for byte, including NULs and line
// endings; truncation drops whatever a longer earlier input left in the file.
void write(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// An assets folder of its own for the scene loader: the game's templates,
// animation controllers and tables, and a scene list of one scene, whose
// file (and the template "fuzz") each input replaces. Removed when the
// process ends.
class FuzzAssets {
public:
    FuzzAssets() {
        // mkdtemp overwrites the six X's in place with a unique suffix, so it needs this writable
        // string, and parallel fuzzing processes each get their own folder.
        std::string tmpl = (fs::temp_directory_path() / "vt-fuzz-assets-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        const fs::path game = VT_SOURCE_DIR "/assets";
        // With an error code, a source folder that can't be opened gives an empty loop and a
        // failed link is passed over, where the other overloads would throw.
        std::error_code ec;
        for (const char* folder : {"templates", "anim"}) {
            fs::create_directories(dir_ / folder);
            for (auto& e : fs::directory_iterator(game / folder, ec))
                fs::create_symlink(e.path(), dir_ / folder / e.path().filename(), ec);
        }
        for (const char* table : {"layers.json", "pictures.json", "sounds.json"})
            fs::create_symlink(game / table, dir_ / table, ec);
        fs::create_directories(dir_ / "scenes");
        // The name and path here must agree with sceneLoader, which writes scenes/fuzz.json and
        // checks the scene "Fuzz".
        write(dir_ / "scenes.json", R"({"scenes": [{"name": "Fuzz", "file": "scenes/fuzz.json"}]})");
    }
    // remove_all deletes the symlinks themselves and does not follow them, so the game's real
    // assets stay untouched. The error code keeps a failed removal from throwing out of a
    // destructor.
    ~FuzzAssets() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

}  // namespace

std::string sceneLoader(std::string_view input) {
    // Built on the first call and shared by all later ones, so the folder and its links are set up
    // once per process.
    static FuzzAssets assets;
    const size_t nul = input.find('\0');
    // Without a NUL, nul is npos and substr takes the whole input as the scene. With "AB", NUL,
    // "C", nul is 2: the scene is "AB" and the template is "C".
    write(assets.dir() / "scenes" / "fuzz.json", input.substr(0, nul));
    std::error_code ec;
    // A template left by the previous input would otherwise still be found, and the result would
    // depend on the order of inputs.
    fs::remove(assets.dir() / "templates" / "fuzz.json", ec);
    if (nul != std::string_view::npos) write(assets.dir() / "templates" / "fuzz.json", input.substr(nul + 1));
    // A fresh engine each time: templates are read once per run.
    engine::Engine::Config cfg;
    cfg.assetsDir = assets.dir().string();
    cfg.headless = true;
    // Declared before the engine, so the capture already runs while the engine is constructed and
    // outlives it.
    engine::LogCapture log;
    engine::Engine e(cfg);
    // An accepted scene returns empty even if errors were logged on the way; the log is searched
    // only after a refusal.
    if (e.scenes().loadSceneList() && e.scenes().checkScene("Fuzz")) return "";
    for (const engine::LogLine& line : log.lines())
        if (line.level == engine::LogLevel::Error) return line.text;
    return "the scene was refused without an error";
}

std::string animationController(std::string_view input) {
    nlohmann::json data;
    std::string error;
    if (!engine::parseJsonText(input, "anim/fuzz.json", data, &error)) return error;
    std::vector<std::string> errors;
    engine::AnimatorController::parse(data, "fuzz", "anim/fuzz.json", errors);
    return errors.empty() ? "" : errors.front();
}

std::string script(std::string_view input) {
    engine::harness::Script s;
    std::string error;
    engine::harness::parseScript(std::string(input), "fuzz.script", s, &error);
    return error;
}

std::string record(std::string_view input) {
    engine::harness::SessionReplay replay;
    std::string error;
    if (!replay.parse(std::string(input), "fuzz.rec", &error)) return error;
    engine::Store::instance().resetForTests();
    replay.restoreState();
    // The deltas are discarded; the calls only exercise the lookup with frame numbers taken from
    // the input.
    for (auto& entry : replay.inputs()) replay.frameDelta(entry.frame);
    // The store is a process-wide singleton, so restored values are cleared again before the next
    // input runs.
    engine::Store::instance().resetForTests();
    return "";
}

std::string remoteSwitches(std::string_view input) {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::string> warnings;
    std::string error;
    if (!engine::LocalRemoteConfig::parseValues(std::string(input), "the answer", numbers, texts, warnings, &error))
        return error;
    for (auto& [key, value] : numbers) RemoteConfigControl::toSwitch(value);
    for (auto& [key, text] : texts) {
        // A new list for each text, so entries from one can't mix with those of the next.
        AdManager::LoadMoregame list;
        AdManager::parseMoregame(text, list, nullptr);
    }
    return warnings.empty() ? "" : warnings.front();
}

std::string notificationData(std::string_view input) {
    NotificationData read;
    std::string error;
    if (!NotificationData::FromJson(std::string(input), read, &error)) return error;
    // What the game reads it must write back so that it reads the same again.
    NotificationData again;
    // Only the notification ID is compared; the other fields merely have to be accepted on the
    // second read.
    if (!NotificationData::FromJson(read.ToJson(), again, nullptr) || again.notificationID != read.notificationID)
        std::abort();
    // May be non-empty although FromJson succeeded.
    return error;  // what was left out, if anything
}

std::string notificationSchedule(std::string_view input) {
    using engine::HostAndroidBridge;
    std::vector<HostAndroidBridge::Notification> read, again;
    std::string error;
    if (!HostAndroidBridge::parseSchedule(input, "notifications.json", read, &error)) return error;
    // The size check comes before the loop below, which indexes both lists with the same i.
    if (!HostAndroidBridge::parseSchedule(HostAndroidBridge::scheduleText(read), "again", again, nullptr) ||
        again.size() != read.size())
        std::abort();
    for (size_t i = 0; i < read.size(); ++i)
        if (again[i].id != read[i].id || again[i].title != read[i].title || again[i].text != read[i].text ||
            again[i].callback != read[i].callback || again[i].special != read[i].special || again[i].due != read[i].due)
            std::abort();
    return "";
}

std::string playerSettings(std::string_view input) {
    std::vector<std::string> faults;
    const engine::PlayerSettings kept = engine::PlayerSettings::parse(std::string(input), faults);
    // What the game keeps it writes back, and reads the same again without a fault.
    std::vector<std::string> again;
    // The comparison is with what the first read kept, not with the raw input, so faulty input is
    // fine as long as the written form reads back equal and without faults.
    if (engine::PlayerSettings::parse(kept.toJson().dump(2), again) != kept || !again.empty()) std::abort();
    return faults.empty() ? "" : faults.front();
}

std::string options(std::string_view input) {
    // The first argument stands in for the program name, as in a real argv.
    std::vector<std::string> args{"voltarine"};
    size_t start = 0;
    // The <= lets the last piece through even when it is empty. For "a", NUL, "b" (size 3) the
    // pieces start at 0 and 2, then start becomes 4 and the loop ends; an empty input gives one
    // empty argument.
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    // Options that read a file read it at once: no device that would block.
    for (const std::string& a : args)
        if (a.rfind("/dev", 0) == 0 || a.rfind("/proc", 0) == 0 || a.find("=/dev") != std::string::npos ||
            a.find("=/proc") != std::string::npos)
            return "a device or a process file: not fed";
    // These pointers go into the strings of args, so args must not grow or change from here until
    // parsing is done.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    engine::AppOptions opts;
    std::string error;
    engine::parseOptions(static_cast<int>(argv.size()), argv.data(), opts, &error);
    engine::Services::reset();
    return error;
}

const std::vector<Target>& targets() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers.
    static const std::vector<Target> all = {
        {"sceneLoader", sceneLoader},       {"animationController", animationController},
        {"script", script},                 {"record", record},
        {"remoteSwitches", remoteSwitches}, {"notificationData", notificationData},
        {"notificationSchedule", notificationSchedule}, {"playerSettings", playerSettings},
        {"options", options},
    };
    return all;
}

}  // namespace fuzz
