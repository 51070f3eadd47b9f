// Scripts, the trace, record and replay, on scenes with real widgets.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <regex>

#include <gmock/gmock.h>

#include "Game.h"
#include "TestSupport.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/harness/ScriptPlayer.h"
#include "platform/harness/SessionRecord.h"
#include "platform/harness/TraceFile.h"

using namespace engine;
using namespace engine::harness;
using nlohmann::json;
using testing::HasSubstr;

namespace {

// The game side of the fixture scenes: pause and resume as the in-game
// interface does them, a scene switch, and a shot that draws a random number.
class PauseProbe : public Behaviour {
    VT_COMPONENT(PauseProbe)
public:
    Ref<GameObject> dialog;
    void start() override { Log::debug("level " + std::to_string(Store::instance().getInt("CurrentLevel"))); }
    void update() override {
        if (Random::value() < 0.05f) Log::debug("tick");
    }
    void Pause() {
        Time::setTimeScale(0);
        if (dialog) dialog->setActive(true);
    }
    void Resume() {
        Time::setTimeScale(1);
        if (dialog) dialog->setActive(false);
    }
    void LoadPlay() { Engine::current().loadScene("Play"); }
    void Shoot() {
        // Where the ball rolling down the slope is: the physics is part of what a replay repeats.
        std::string at;
        if (GameObject* ball = Engine::current().find("Ball")) {
            char buf[96];
            Vec3 p = ball->transform().position();
            std::snprintf(buf, sizeof buf, " ball %.9g %.9g %.9g", p.x, p.y, p.z);
            at = buf;
        }
        Log::debug("shot " + std::to_string(Random::range(0, 1000)) + at);
    }
};

// Collects the trace while it lives.
struct TraceLog {
    std::vector<json> records;
    int id;
    TraceLog() { id = Trace::addSink([this](const json& r) { records.push_back(r); }); }
    ~TraceLog() { Trace::removeSink(id); }
    std::vector<json> ofType(const std::string& type) const {
        std::vector<json> out;
        for (auto& r : records)
            if (r["type"] == type) out.push_back(r);
        return out;
    }
    // The game's part: without the script player's own bookkeeping.
    std::vector<json> withoutScript() const {
        std::vector<json> out;
        for (auto& r : records)
            if (r["type"] != "script") out.push_back(r);
        return out;
    }
    const json* firstLog(const std::string& prefix) const {
        for (auto& r : records)
            if (r["type"] == "log" && r["text"].get<std::string>().rfind(prefix, 0) == 0) return &r;
        return nullptr;
    }
};

Script parsed(const std::string& text) {
    Script s;
    std::string err;
    EXPECT_TRUE(parseScript(text, "test.script", s, &err)) << err;
    return s;
}

// A widget that takes touches: a rectangle at (x, 0) from the centre of the
// canvas, a picture, and a button with these fields.
json button(const std::string& name, float x, json fields = json::object()) {
    return {{"name", name},
            {"components", {{{"type", "RectTransform"}, {"fields", {{"anchoredPosition", {x, 0}}, {"sizeDelta", {80, 40}}}}},
                            {{"type", "Image"}},
                            {{"type", "Button"}, {"fields", fields}}}}};
}
json handler(const std::string& method) { return {{"onClick", {{{"target", "Game"}, {"method", method}}}}}; }
json canvas(json children) {
    return {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", std::move(children)}};
}

void writeFixtureScenes(const testing_support::TempDir& dir) {
    dir.write("scenes.json", R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"},
                                            {"name": "Play", "file": "scenes/play.json"}]})");
    // The pause dialog is a template, so that scripts name widgets inside instances.
    json dialog = {{"name", "Dialog"}, {"active", false}, {"children", {button("Resume", 0)}}};
    dir.write("templates/dialog.json", dialog.dump());
    json menu = {{"scene", "Menu"},
                 {"objects",
                  {{{"name", "Game"}, {"components", {{{"type", "PauseProbe"}, {"fields", {{"dialog", "Canvas/PauseDialouge"}}}}}}},
                   canvas({button("Pause", -300, handler("Pause")),
                           {{"template", "dialog"},
                            {"name", "PauseDialouge"},
                            {"overrides", {{"Resume:Button.onClick", handler("Resume")["onClick"]}}}},
                           button("Play", 300, handler("LoadPlay")),
                           button("Locked", -500, {{"interactable", false}})})}}};
    dir.write("scenes/menu.json", menu.dump());
    json play = {{"scene", "Play"},
                 {"objects",
                  {{{"name", "Game"}, {"components", {{{"type", "PauseProbe"}}}}},
                   canvas({button("Fire", 0, handler("Shoot"))}),
                   {{"name", "Floor"}, {"rotation", {8, 0, 5}}, {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {40, 1, 40}}}}}}}},
                   {{"name", "Ball"},
                    {"position", {0.3, 4, 0}},
                    {"components", {{{"type", "SphereCollider"}, {"fields", {{"radius", 0.5}}}}, {{"type", "Rigidbody"}}}}}}}};
    // The fire button answers the space bar too.
    play["objects"][1]["children"][0]["components"].push_back({{"type", "KeyBinding"}, {"fields", {{"key", "Space"}}}});
    dir.write("scenes/play.json", play.dump());
}

class Harness : public testing_support::EngineTest {
protected:
    void SetUp() override { boot(); }
    void boot() {
        writeFixtureScenes(assets_);
        startEngine();
        ASSERT_TRUE(eng().scenes().loadSceneList());
    }
    // Runs frames until the engine quits (or `limit` frames).
    void runUntilQuit(int limit) {
        for (int i = 0; i < limit && !eng().quitRequested(); ++i) frames(1);
    }
};

}  // namespace

VT_REGISTER(PauseProbe, 0) {
    c.field("dialog", &PauseProbe::dialog);
    c.method("Pause", &PauseProbe::Pause);
    c.method("Resume", &PauseProbe::Resume);
    c.method("LoadPlay", &PauseProbe::LoadPlay);
    c.method("Shoot", &PauseProbe::Shoot);
}

// ---------------------------------------------------------------------------
TEST(HarnessScript, ParsesEveryForm) {
    Script s = parsed(
        "# a comment line\n"
        "\n"
        "click \"Main Camera\"   # a path with a space\n"
        "at 1.5 press Canvas/Fire\n"
        "after 10 frames release Canvas/Fire\n"
        "after 0.5 real hold Canvas/Fire 2\n"
        "after 0.25 drag Canvas/Joystick -1 0.5 1.5\n"
        "key Escape\n"
        "wait screen name=\"Win Screen\" shown=true within 30\n"
        "quit\n");
    ASSERT_EQ(s.steps.size(), 8u);
    using A = ScriptStep::Action;
    using K = StepTiming::Kind;
    EXPECT_EQ(s.steps[0].line, 3);
    EXPECT_EQ(s.steps[0].target, "Main Camera");
    EXPECT_EQ(s.steps[1].timing.kind, K::At);
    EXPECT_DOUBLE_EQ(s.steps[1].timing.value, 1.5);
    EXPECT_EQ(s.steps[2].timing.kind, K::AfterFrames);
    EXPECT_EQ(s.steps[3].timing.kind, K::AfterReal);
    EXPECT_EQ(s.steps[3].action, A::Hold);
    EXPECT_DOUBLE_EQ(s.steps[3].duration, 2);
    EXPECT_EQ(s.steps[4].action, A::Drag);
    EXPECT_FLOAT_EQ(s.steps[4].x, -1);
    EXPECT_FLOAT_EQ(s.steps[4].y, 0.5f);
    EXPECT_DOUBLE_EQ(s.steps[4].duration, 1.5);
    EXPECT_EQ(s.steps[5].action, A::Key);
    EXPECT_EQ(s.steps[6].eventType, "screen");
    ASSERT_EQ(s.steps[6].eventFields.size(), 2u);
    EXPECT_EQ(s.steps[6].eventFields[0], std::make_pair(std::string("name"), std::string("Win Screen")));
    EXPECT_DOUBLE_EQ(s.steps[6].timeout, 30);
    EXPECT_EQ(s.steps[7].action, A::Quit);
}

TEST(HarnessScript, RefusesBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"at -1 click A", "test.script:1: bad time '-1'"},
        {"after soon click A", "test.script:1: bad time 'soon'"},
        {"at 2 click A\nat 1 click A", "test.script:2: time 1 is earlier than the time of line 1"},
        {"click A\njump A", "test.script:2: unknown action 'jump'"},
        {"click", "click needs a widget path"},
        {"at 3", "an action is missing"},
        {"drag Canvas/Joystick 2 0", "two axis values in -1..1, got '2'"},
        {"drag Canvas/Joystick 0.5", "two axis values"},
        {"hold Canvas/Fire", "duration expected"},
        {"hold Canvas/Fire 0", "bad duration '0'"},
        {"after 1.5 frames click A", "expected a whole number"},
        {"key Esc-ape", "bad key name 'Esc-ape'"},
        {"wait", "wait needs a record type"},
        {"wait scene GamePlay", "bad field condition 'GamePlay'"},
        {"wait scene name=GamePlay within never", "bad timeout 'never'"},
        {"after 1 wait scene", "a wait takes no time"},
        {"click \"Main Camera", "unclosed quote"},
        {"click A B", "unexpected 'B' after click"},
    };
    for (auto& c : cases) {
        Script s;
        std::string err;
        EXPECT_FALSE(parseScript(c.text, "test.script", s, &err)) << c.text;
        EXPECT_THAT(err, HasSubstr(c.error)) << c.text;
    }
}

TEST(HarnessScript, WidgetsMustExistInSomeSceneTemplatesExpanded) {
    testing_support::TempDir dir;
    writeFixtureScenes(dir);
    WidgetIndex index;
    std::string err;
    ASSERT_TRUE(index.load(dir.path(), &err)) << err;
    // Inside a template instance, under the instance's own name; inactive ones count.
    EXPECT_TRUE(checkWidgets(parsed("click Canvas/PauseDialouge/Resume\nhold Canvas/Fire 1\nkey Escape"), index, &err))
        << err;
    EXPECT_FALSE(checkWidgets(parsed("click Canvas/Pause\n\nclick Canvas/Dialog/Resume"), index, &err));
    EXPECT_THAT(err, HasSubstr("test.script:3: unknown widget 'Canvas/Dialog/Resume'"));
    EXPECT_FALSE(index.load(dir.path() + "/nowhere", &err));
    EXPECT_THAT(err, HasSubstr("scenes.json"));
}

// ---------------------------------------------------------------------------
TEST_F(Harness, ScriptPausesAndResumesThroughTheButtons) {
    TraceLog trace;
    ASSERT_TRUE(eng().scenes().openScene("Menu"));
    ScriptPlayer player(parsed(
        "click Canvas/PauseDialouge/Resume   # hidden: what a finger meets, and the script goes on\n"
        "at 0.5 click Canvas/Pause\n"
        "after 0.5 real click Canvas/PauseDialouge/Resume   # game time stands still meanwhile\n"
        "after 0.5 click Canvas/Locked\n"));
    frames(120);
    auto inputs = trace.ofType("input");
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0]["result"], "hidden");
    EXPECT_EQ(inputs[1]["target"], "Canvas/Pause");
    EXPECT_EQ(inputs[1]["result"], "ok");
    EXPECT_EQ(inputs[2]["target"], "Canvas/PauseDialouge/Resume");
    EXPECT_EQ(inputs[2]["result"], "ok");
    EXPECT_EQ(inputs[2]["frame"].get<int>() - inputs[1]["frame"].get<int>(), 30);
    EXPECT_EQ(inputs[2]["t"], inputs[1]["t"]);  // no game time passed while paused
    EXPECT_EQ(inputs[3]["result"], "not_interactable");
    auto scales = trace.ofType("timescale");
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[0]["value"], 0.0);
    EXPECT_EQ(scales[1]["value"], 1.0);
    EXPECT_EQ(inputs[3]["frame"].get<int>() - inputs[2]["frame"].get<int>(), 30);
    EXPECT_TRUE(player.finished());
    EXPECT_FALSE(eng().find("Canvas/PauseDialouge"));
    EXPECT_NEAR(Time::time(), 1.5, 1e-6);  // two seconds of frames, half a second of them paused
}

TEST_F(Harness, ScriptWaitsForATraceRecord) {
    TraceLog trace;
    ASSERT_TRUE(eng().scenes().openScene("Menu"));
    ScriptPlayer player(parsed("click Canvas/Fire   # not in this scene yet\n"
                               "click Canvas/Play\n"
                               "wait scene name=Play within 5\n"
                               "hold Canvas/Fire 0.5\n"));
    seconds(2);
    EXPECT_TRUE(player.finished());
    EXPECT_FALSE(player.failed());
    EXPECT_EQ(trace.ofType("input")[0]["result"], "missing");
    auto scenes = trace.ofType("scene");
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]["name"], "Play");
    const json* shot = trace.firstLog("shot ");
    ASSERT_NE(shot, nullptr);
    // The press comes in the first frame after the switch; the hold releases it 0.5 s later.
    EXPECT_EQ((*shot)["frame"].get<int>(), scenes[1]["frame"].get<int>() + 1 + 30);
}

TEST_F(Harness, KeysPressTheControlBoundToThem) {
    TraceLog trace;
    ASSERT_TRUE(eng().scenes().openScene("Play"));
    ScriptPlayer player(parsed("key Q\nafter 0.2 key Space 0.5\n"));
    frames(60);
    EXPECT_TRUE(player.finished());
    auto inputs = trace.ofType("input");
    ASSERT_EQ(inputs.size(), 4u);  // each key down and up
    EXPECT_EQ(inputs[0]["result"], "not_a_widget");
    EXPECT_THAT(inputs[0]["reason"].get<std::string>(), HasSubstr("key 'Q'"));
    EXPECT_EQ(inputs[2]["action"], "key_down");
    EXPECT_EQ(inputs[2]["result"], "ok");
    // The button clicks when the key comes up, half a second after it went down.
    const json* shot = trace.firstLog("shot ");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ((*shot)["frame"].get<int>(), inputs[2]["frame"].get<int>() + 30);
}

TEST_F(Harness, WaitThatNeverComesFailsTheScriptAndEndsTheRun) {
    ASSERT_TRUE(eng().scenes().openScene("Menu"));
    ScriptPlayer player(parsed("click Canvas/Pause\nwait scene name=Nowhere within 1\nclick Canvas/Play"));
    runUntilQuit(600);
    EXPECT_TRUE(player.failed());
    EXPECT_THAT(player.failure(), HasSubstr("test.script:2: no 'scene' record came within 1 s"));
    // Counted in unscaled time: the pause does not hold the timeout off.
    EXPECT_NEAR(Time::unscaledTime(), 1.0, 0.02);
    EXPECT_EQ(eng().activeSceneName(), "Menu");
}

// ---------------------------------------------------------------------------
// A session with a scene switch, a pause, timers, random draws every frame,
// a ball rolling under physics and a stored value replays to the same trace,
// frame for frame.
TEST_F(Harness, ReplayReproducesTheTraceFrameForFrame) {
    testing_support::TempDir tmp;
    const std::string recordFile = tmp.path() + "/session.rec";
    std::vector<json> original;
    {
        Random::seed(77);
        Store::instance().setInt("CurrentLevel", 3);
        TraceLog trace;
        SessionRecorder rec;
        std::string err;
        ASSERT_TRUE(rec.open(recordFile, 77, "Menu", &err)) << err;
        ScriptPlayer player(parsed("at 0.3 click Canvas/Pause\n"
                                   "after 12 frames click Canvas/PauseDialouge/Resume\n"
                                   "after 0.2 click Canvas/Play\n"
                                   "wait scene name=Play\n"
                                   "hold Canvas/Fire 0.4\n"
                                   "after 0.1 click Canvas/Fire   # while the hold's finger is down\n"
                                   "after 1.4 click Canvas/Fire   # the ball has hit the slope\n"
                                   "after 0.3 quit\n"));
        ASSERT_TRUE(eng().scenes().openScene("Menu"));
        runUntilQuit(1000);
        ASSERT_TRUE(player.finished());
        rec.close();
        original = trace.withoutScript();
    }
    // A fresh program: new engine, empty store, clock at zero.
    engine_.reset();
    Store::instance().resetForTests();
    Time::reset();
    Random::seed(1);
    SessionReplay replay;
    std::string err;
    ASSERT_TRUE(replay.load(recordFile, &err)) << err;
    EXPECT_EQ(replay.header().seed, 77u);
    EXPECT_EQ(replay.inputs().size(), 7u);
    Random::seed(replay.header().seed);
    replay.restoreState();
    boot();
    TraceLog trace;
    replay.start();
    ASSERT_TRUE(eng().scenes().openScene(replay.header().scene));
    runUntilQuit(1000);
    std::vector<json> replayed = trace.records;
    ASSERT_NE(trace.firstLog("level 3"), nullptr);
    ASSERT_NE(trace.firstLog("shot "), nullptr);
    EXPECT_THAT((*trace.firstLog("shot "))["text"].get<std::string>(), HasSubstr(" ball "));
    int shots = 0;
    for (auto& r : trace.ofType("log")) {
        shots += r["text"].get<std::string>().rfind("shot ", 0) == 0;
    }
    EXPECT_EQ(shots, 3);  // the hold, the tap beside it, the late tap
    ASSERT_EQ(replayed.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) ASSERT_EQ(replayed[i], original[i]) << "record " << i;
}

TEST(HarnessRecord, RefusesBrokenRecordsNamingTheLine) {
    testing_support::TempDir dir;
    const std::string head = R"({"voltarine_record": 1, "seed": 5, "scene": "", "store": {}})";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", ":0: the file is empty"},
        {"{\"seed\": 1}", ":1: not a session record"},
        {head + "\nnot json", ":2: not a JSON object"},
        {head + "\n{\"frame\": 3, \"input\": {\"action\": \"fly\", \"target\": \"A\"}}", ":2: not a valid input"},
        {head + "\n{\"frame\": 9, \"input\": {\"action\": \"click\", \"target\": \"A\"}}\n"
                "{\"frame\": 3, \"input\": {\"action\": \"click\", \"target\": \"A\"}}",
         ":3: frames go backwards"},
        {head + "\n{\"end\": 4}\n{\"frame\": 5, \"input\": {\"action\": \"click\", \"target\": \"A\"}}",
         ":3: a line after the end"},
        // Values of the wrong kind or beyond their type are refused, not thrown or wrapped.
        {R"({"voltarine_record": 2, "seed": 1, "scene": 5})", ":1: the start scene 5 is not a text"},
        {R"({"voltarine_record": 2, "seed": 1, "store": {"Level": 99999999999}})",
         ":1: the stored value of 'Level' is neither a 32-bit whole number"},
        {R"({"voltarine_record": 2, "seed": 1, "store": {"Speed": {"float": 1e300}}})",
         ":1: the stored value of 'Speed' is neither"},
        {R"({"voltarine_record": 2, "seed": 1e400})", ":1: not a JSON object (not valid JSON at line 1, column 33: the number"},
        {head + "\n{\"frame\": -3, \"input\": {\"action\": \"click\", \"target\": \"A\"}}", ":2: an input without a frame"},
        {head + "\n{\"frame\": 3, \"input\": {\"action\": \"pointer_down\", \"pointer\": 0, \"x\": 1e300, \"y\": 0}}",
         ":2: not a valid input"},
        {head + "\n{\"frame\": 3, \"input\": {\"action\": \"pointer_down\", \"pointer\": 4294967296, \"x\": 1, \"y\": 0}}",
         ":2: not a valid input"},
        {head + "\n{\"end\": 18446744073709551615}", ":2: the end frame is not a whole number from 0 up"},
    };
    for (auto& c : cases) {
        dir.write("r.rec", c.text);
        SessionReplay r;
        std::string err;
        EXPECT_FALSE(r.load(dir.path() + "/r.rec", &err)) << c.text;
        EXPECT_THAT(err, HasSubstr(c.error)) << c.text;
    }
    SessionReplay r;
    std::string err;
    EXPECT_FALSE(r.load(dir.path(), &err));
    EXPECT_THAT(err, HasSubstr(dir.path() + ": it is a folder, not a file"));
}

TEST_F(Harness, TraceFileWritesOneJsonRecordPerLine) {
    testing_support::TempDir tmp;
    const std::string path = tmp.path() + "/trace.jsonl";
    {
        TraceFile file;
        std::string err;
        ASSERT_TRUE(file.open(path, &err)) << err;
        ASSERT_TRUE(eng().scenes().openScene("Menu"));
        Log::debug(std::string("bad bytes \xff\xfe here"));
        frames(3);
        // Flushed at the end of each frame: readable while the game runs.
        std::ifstream early(path);
        std::string first;
        ASSERT_TRUE(std::getline(early, first));
        EXPECT_EQ(json::parse(first)["type"], "scene");
    }
    std::ifstream in(path);
    std::string line;
    int n = 0;
    bool sawBadBytes = false;
    while (std::getline(in, line)) {
        json j = json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        for (const char* f : {"type", "t", "rt", "frame"}) EXPECT_TRUE(j.contains(f)) << line;
        sawBadBytes |= j["type"] == "log" && j["text"].get<std::string>().rfind("bad bytes", 0) == 0;
        ++n;
    }
    EXPECT_GE(n, 2);
    EXPECT_TRUE(sawBadBytes);
    TraceFile bad;
    std::string err;
    EXPECT_FALSE(bad.open(tmp.path() + "/no/such/folder/t.jsonl", &err));
    EXPECT_THAT(err, HasSubstr("no/such/folder/t.jsonl"));
}

// ---------------------------------------------------------------------------
// The program itself: a refused script exits with 2 before the run, naming the
// line; a recorded run replays to the same trace file.
namespace {
struct RunResult {
    int status;
    std::string err;
};
// `env`: assignments put before the program, "NAME=value ...".
RunResult runGame(const std::string& args, const testing_support::TempDir& tmp, const std::string& env = "") {
    std::string errFile = tmp.path() + "/stderr.txt";
    std::string cmd = (env.empty() ? "" : "env " + env + " ") + std::string(VT_BINARY_DIR) + "/voltarine --headless " +
                      args + " 2>" + errFile + " >/dev/null";
    int rc = std::system(cmd.c_str());
    std::ifstream f(errFile);
    std::stringstream s;
    s << f.rdbuf();
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, s.str()};
}
std::vector<json> readTrace(const std::string& path, bool dropScript) {
    std::vector<json> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        json j = json::parse(line);
        if (!dropScript || j["type"] != "script") out.push_back(j);
    }
    return out;
}
}  // namespace

TEST(HarnessProgram, RefusedScriptsAndOptionsExitWithTwoNamingTheFault) {
    testing_support::TempDir tmp;
    writeFixtureScenes(tmp);
    tmp.write("bad.script", "click Canvas/Pause\nhold Canvas/Fire soon\n");
    tmp.write("ghost.script", "click Canvas/Pause\n\nclick Canvas/Ghost\n");
    auto r = runGame("--assets " + tmp.path() + " --data-dir " + tmp.path() + "/data --script " + tmp.path() +
                         "/bad.script --trace " + tmp.path() + "/t.jsonl --frames 5",
                     tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("bad.script:2: bad duration 'soon'"));
    r = runGame("--assets " + tmp.path() + " --data-dir " + tmp.path() + "/data --script " + tmp.path() +
                    "/ghost.script --frames 5",
                tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("ghost.script:3: unknown widget 'Canvas/Ghost'"));
    r = runGame("--autoplay --levels 0", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--levels needs a whole number from 1 to 10000, got '0'"));
    r = runGame("--data-dir " + tmp.path() + "/data --levels 2 --frames 1", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--levels is only meaningful with --autoplay"));
    r = runGame("--level 31", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--level needs a level index from 0 to 30, got '31'"));
    // A level starts from a store of its own: a data folder that holds progress is refused.
    r = runGame("--data-dir " + tmp.path() + "/played --level 3 --frames 1", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    r = runGame("--data-dir " + tmp.path() + "/played --level 4 --frames 1", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--level needs a fresh data folder, but the store in " + tmp.path() +
                                 "/played already holds values"));
    r = runGame("--replay " + tmp.path() + "/bad.script", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("bad.script:1: not a JSON object"));
    // The fault and a hint, not the whole option list over it.
    EXPECT_THAT(r.err, testing::EndsWith("\nvoltarine --help lists the options\n"));
    // A remote configuration file named on the command line must be there.
    r = runGame("--data-dir " + tmp.path() + "/data --frames 1 --remote-config " + tmp.path() + "/no-such.json", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--remote-config: no file '" + tmp.path() + "/no-such.json'"));
    // A mistyped scene name: the error names the scenes there are.
    r = runGame("--data-dir " + tmp.path() + "/data --frames 1 --scene Menu", tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no scene named 'Menu'; the scenes are: Splash, MainMenu, LevelSelection, GamePlay"));
    // Files without end, folders and numbers an option cannot hold.
    const std::string data = " --assets " + tmp.path() + " --data-dir " + tmp.path() + "/data --frames 5";
    const std::pair<std::string, std::string> refused[] = {
        {"--script /dev/zero" + data, "cannot read the script: /dev/zero: it holds more than the limit of 1 MB"},
        {"--replay /dev/zero", "/dev/zero: not a regular file"},
        {"--script " + tmp.path() + data, "cannot read the script: " + tmp.path() + ": it is a folder, not a file"},
        {"--seconds nan", "--seconds needs a finite number of seconds >= 0, got 'nan'"},
        {"--seconds inf", "--seconds needs a finite number of seconds >= 0, got 'inf'"},
        {"--seed 99999999999999999999", "--seed needs a whole number from 0 to 18446744073709551615"},
        {"--seed -1", "--seed needs a whole number from 0 to 18446744073709551615, got '-1'"},
        {"--frames 99999999999999999999", "--frames needs a whole number from 0 to 9223372036854775807"},
        // Refused after the script and the trace were opened: they close cleanly
        // on the way out (the sanitized build saw them freed twice).
        {"--scene Nowhere --script " + tmp.path() + "/ok.script --trace " + tmp.path() + "/t.jsonl" + data,
         "no scene named 'Nowhere'"},
    };
    tmp.write("ok.script", "click Canvas/Pause\n");
    for (const auto& [args, error] : refused) {
        r = runGame(args, tmp);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_THAT(r.err, HasSubstr(error)) << args;
        EXPECT_THAT(r.err, testing::Not(HasSubstr("options:\n"))) << args;
    }
}

// The game as a headless program with its data folder: each start schedules
// the reminder in the folder's schedule, hours ahead; one that fell due while
// the game was closed is delivered to the trace at the next start, which
// then schedules its own.
TEST(HarnessProgram, ANotificationThatFellDueWhileClosedIsTracedAtTheNextStart) {
    testing_support::TempDir tmp;
    const std::string data = tmp.path() + "/data";
    auto r = runGame("--data-dir " + data + " --seconds 1", tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(data + "/notifications.json");
    json schedule = json::parse(in);
    ASSERT_EQ(schedule["scheduled"].size(), 1u);
    const int64_t due = schedule["scheduled"][0]["due"];
    EXPECT_GE(due - std::time(nullptr), 5 * 3600 - 60);
    schedule["scheduled"][0]["due"] = 1000;  // long past
    std::ofstream(data + "/notifications.json") << schedule.dump();

    r = runGame("--data-dir " + data + " --seconds 1 --trace " + tmp.path() + "/t.jsonl", tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    int delivered = 0;
    for (const json& j : readTrace(tmp.path() + "/t.jsonl", false)) {
        if (j["type"] != "service" || j.value("op", "") != "notification") continue;
        ++delivered;
        EXPECT_EQ(j["title"], "This is tittle1");
        EXPECT_EQ(j["text"], "Day la mo ta cua noti");
    }
    EXPECT_EQ(delivered, 1);
    std::ifstream after(data + "/notifications.json");
    const json now = json::parse(after);
    ASSERT_EQ(now["scheduled"].size(), 1u);
    EXPECT_GT(now["scheduled"][0]["due"].get<int64_t>(), 1000);
}

// Each line of the log file carries its wall-clock time, to the millisecond
// with the offset from UTC, so lines of runs and programs can be put side by side.
TEST(HarnessProgram, TheLogFileStampsEachLineWithItsTime) {
    testing_support::TempDir tmp;
    auto r = runGame("--data-dir " + tmp.path() + "/data --seconds 1", tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(tmp.path() + "/data/voltarine.log");
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} \[(debug|warning|error)\] .+)");
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    EXPECT_GT(lines, 0);
}

// --seconds counts real time, so it ends a run where game time stands still:
// on the lose screen (the level's 120 s run out while the robot stands) and
// on the energy pop-up. (Counted in game time, both runs never ended.)
TEST(HarnessProgram, SecondsEndTheRunOnAnEndScreenAndAPopUp) {
    testing_support::TempDir tmp;
    const std::string p = tmp.path();
    auto shown = [&](const std::string& trace, const std::string& screen) {
        for (const json& j : readTrace(trace, false))
            if (j["type"] == "screen" && j["name"] == screen && j["shown"] == true) return true;
        return false;
    };
    auto r = runGame("--level 0 --seed 3 --seconds 135 --trace " + p + "/lose.jsonl", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shown(p + "/lose.jsonl", "LoseDialouge"));

    tmp.write("popup.script", "wait level within 30\nafter 1 click Canvas/EnergyButton\n");
    r = runGame("--level 2 --seconds 6 --script " + p + "/popup.script --trace " + p + "/popup.jsonl", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shown(p + "/popup.jsonl", "popupADs"));
    // The help says what the limit counts.
    EXPECT_THAT(usageText(), testing::ContainsRegex("--seconds S +end the run after S seconds of real time[^\n]*"
                                                    "counted on while the game stands still"));
}

// The window host ends its loop by the same test: a run limit reached while
// the application is paused (an advert in front of the game) or at time
// scale 0 ends the run.
TEST(HarnessProgram, SecondsEndARunBehindAnAdvertAndAtTimeScaleZero) {
    for (bool paused : {true, false}) {
        Engine engine;
        AppOptions opts;
        opts.seconds = 2;
        if (paused) engine.setApplicationPaused(true);
        else Time::setTimeScale(0);
        HeadlessHost host;
        EXPECT_EQ(host.run(engine, opts), 0);
        EXPECT_NEAR(Time::realtimeSinceStartup(), 2, 1.0 / 30);
        EXPECT_EQ(Time::time(), 0);
        Time::setTimeScale(1);
    }
}

// A development start has the services of the start-up chain: "Watch" on the
// energy pop-up shows a rewarded video, whose reward closes the pop-up.
TEST(HarnessProgram, ALevelStartedDirectlyHasTheAdverts) {
    testing_support::TempDir tmp;
    const std::string p = tmp.path();
    tmp.write("watch.script",
              "wait level within 30\nafter 1 click Canvas/EnergyButton\nafter 1 real click Canvas1/PopupAds/WatchButton\n"
              "wait screen name=popupADs shown=false within 10\nquit\n");
    auto r = runGame("--level 2 --seconds 60 --script " + p + "/watch.script --trace " + p + "/t.jsonl", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    bool opened = false;
    for (const json& j : readTrace(p + "/t.jsonl", false))
        opened = opened || (j["type"] == "service" && j.value("op", "") == "advertOpened" && j.value("placement", "") == "full_energy");
    EXPECT_TRUE(opened);
}

TEST(HarnessProgram, AFreshStartRemovesTheFoldersOfRunsThatWereKilled) {
    testing_support::TempDir tmp;
    namespace fs = std::filesystem;
    auto folder = [&](const std::string& name, bool lockFile) {
        fs::create_directories(tmp.path() + "/" + name);
        tmp.write(name + "/progress.db", "left behind");
        if (lockFile) tmp.write(name + "/.running", "");
        return tmp.path() + "/" + name;
    };
    const std::string killed = folder("voltarine-run-Kil1ed", true);
    const std::string running = folder("voltarine-run-Runnin", true);
    const std::string starting = folder("voltarine-run-Starts", false);
    const std::string oldBuild = folder("voltarine-run-OldOne", false);
    const std::string other = folder("otherprog-run-Keep01", true);
    // A live run holds the lock on its folder's file.
    int held = ::open((running + "/.running").c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(oldBuild, twoDaysAgo);

    auto r = runGame("--level 0 --frames 2", tmp, "TMPDIR=" + tmp.path());
    ::close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(oldBuild));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(starting)) << "a folder being made right now is not taken";
    EXPECT_TRUE(fs::exists(other));
    int runFolders = 0;
    for (auto& e : fs::directory_iterator(tmp.path()))
        runFolders += e.path().filename().string().rfind("voltarine-run-", 0) == 0;
    EXPECT_EQ(runFolders, 2) << "the run removes its own folder too";
}

TEST(HarnessProgram, KeysAreNeverWrittenOut) {
    testing_support::TempDir tmp;
    const std::string secret = "zz-not-a-key-zz";
    auto r = runGame("--data-dir " + tmp.path() + "/data --frames 30 --verbose --trace " + tmp.path() + "/t.jsonl",
                     tmp, "VT_AD_APP_KEY=" + secret + " VT_CRASH_API_KEY=" + secret);
    EXPECT_EQ(r.status, 0) << r.err;
    r = runGame("--ad-app-key " + secret, tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--ad-app-key: the key given is not valid"));
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    r = runGame("--data-dir " + tmp.path() + "/data2 --frames 30 --verbose --ad-app-key 0badcafe --trace " + tmp.path() +
                    "/t2.jsonl",
                tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string file : {"/data/voltarine.log", "/t.jsonl", "/data2/voltarine.log", "/t2.jsonl"}) {
        std::stringstream text;
        text << std::ifstream(tmp.path() + file).rdbuf();
        EXPECT_FALSE(text.str().empty()) << file;
        EXPECT_EQ(text.str().find(secret), std::string::npos) << file;
        EXPECT_EQ(text.str().find("0badcafe"), std::string::npos) << file;
        // Nor the game's own keys, in use where none valid was given.
        EXPECT_EQ(text.str().find(game::kAdAppKey), std::string::npos) << file;
        EXPECT_EQ(text.str().find(game::kCrashApiKey), std::string::npos) << file;
    }
    std::stringstream log;
    log << std::ifstream(tmp.path() + "/data/voltarine.log").rdbuf();
    EXPECT_THAT(log.str(), HasSubstr("VT_AD_APP_KEY: the key set is not valid"));
    EXPECT_THAT(log.str(), HasSubstr("VT_CRASH_API_KEY: the key set is not valid"));
}

TEST(HarnessProgram, RecordThenReplayGivesTheSameTraceFile) {
    testing_support::TempDir tmp;
    // Only engine widgets here: the program has no test behaviours. A tap on A
    // taps B through its handler; the locked button refuses.
    tmp.write("scenes.json", R"({"scenes": [{"name": "Only", "file": "only.json"}]})");
    json only = {{"objects", {canvas({button("A", -100, {{"onClick", {{{"target", "Canvas/B"}, {"method", "Click"}}}}}), button("B", 100),
                                      button("Locked", 300, {{"interactable", false}})})}}};
    tmp.write("only.json", only.dump());
    tmp.write("play.script", "at 0.2 click Canvas/A\nafter 3 frames hold Canvas/B 0.5\nafter 0.1 click Canvas/Locked\n");
    const std::string p = tmp.path();
    auto r = runGame("--assets " + p + " --data-dir " + p + "/data --seed 9 --seconds 1.5 --script " + p +
                         "/play.script --record " + p + "/s.rec --trace " + p + "/a.jsonl",
                     tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    r = runGame("--assets " + p + " --replay " + p + "/s.rec --trace " + p + "/b.jsonl", tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    auto a = readTrace(p + "/a.jsonl", true), b = readTrace(p + "/b.jsonl", false);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    int clicks = 0;
    for (auto& j : b) clicks += j["type"] == "click";
    EXPECT_EQ(clicks, 3);  // A, B through A's handler, B after the hold
}

namespace {
std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script run by the real program: every step done, every input taken.
void expectScriptRuns(const std::string& what, const std::string& args) {
    SCOPED_TRACE(what);
    testing_support::TempDir tmp;
    // The limit only guards against a script that hangs; each ends with quit.
    auto r = runGame(args + " --seconds 120 --trace " + tmp.path() + "/t.jsonl", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    int steps = 0;
    bool quit = false;
    for (const json& j : readTrace(tmp.path() + "/t.jsonl", false)) {
        if (j["type"] != "script") continue;
        ++steps;
        quit = quit || j["action"] == "quit";
        const std::string result = j.value("result", "");
        EXPECT_TRUE(result == "ok" || result == "done" || result.empty()) << j.dump();
    }
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(quit) << "the script did not reach its quit step";
}
}  // namespace

// Every script the game ships runs as its "# Run:" line says, and every
// script shown in the docs runs on a level: each widget it names is there
// and takes its input.
TEST(HarnessProgram, EveryShippedAndDocumentedScriptRuns) {
    int shipped = 0;
    for (auto& f : std::filesystem::directory_iterator(VT_SOURCE_DIR "/assets/scripts")) {
        if (f.path().extension() != ".script") continue;
        const std::string text = readText(f.path());
        const size_t run = text.find("# Run: ./build/voltarine ");
        ASSERT_NE(run, std::string::npos) << f.path() << " says nowhere how it is run";
        std::string args = text.substr(run + 25, text.find('\n', run) - run - 25);
        // The trace of the run line goes to the test's own file.
        if (size_t t = args.find(" --trace "); t != std::string::npos) args = args.substr(0, t);
        for (size_t at; (at = args.find(" assets/")) != std::string::npos;) args.replace(at, 1, " " VT_SOURCE_DIR "/");
        expectScriptRuns(f.path().filename().string(), args);
        ++shipped;
    }
    EXPECT_GT(shipped, 0);

    // The docs' scripts: the indented blocks that read as scripts.
    int documented = 0;
    for (auto& f : std::filesystem::directory_iterator(VT_SOURCE_DIR "/docs")) {
        if (f.path().extension() != ".md") continue;
        std::istringstream in(readText(f.path()));
        std::vector<std::string> blocks(1);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("    ", 0) == 0) blocks.back() += line.substr(4) + "\n";
            else if (!blocks.back().empty()) blocks.emplace_back();
        }
        for (const std::string& b : blocks) {
            Script script;
            std::string err;
            if (b.empty() || !parseScript(b, f.path().string(), script, &err) || script.steps.empty()) continue;
            testing_support::TempDir tmp;
            tmp.write("doc.script", b);
            expectScriptRuns(f.path().filename().string() + ":\n" + b,
                             "--level 0 --script " + tmp.path() + "/doc.script");
            ++documented;
        }
    }
    EXPECT_GT(documented, 0);
}

// Plays a session of the real program with `args`, recording it, then
// replays the record: the replay's trace, and the original's without the
// records of `playerOnly` (what drove the session: a replay has no bot or
// script of its own).
struct Replayed {
    std::vector<json> original, replayed;
};
// `expectedStatus` -1: any status but a refusal (2).
Replayed recordAndReplay(const std::string& args, const char* playerOnly, int expectedStatus) {
    testing_support::TempDir tmp;
    const std::string p = tmp.path();
    Replayed out;
    auto r = runGame(args + " --record " + p + "/s.rec --trace " + p + "/a.jsonl", tmp);
    if (expectedStatus < 0) EXPECT_NE(r.status, 2) << r.err;
    else EXPECT_EQ(r.status, expectedStatus) << r.err;
    r = runGame("--replay " + p + "/s.rec --trace " + p + "/b.jsonl", tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    for (auto& j : readTrace(p + "/a.jsonl", true))
        if (j["type"] != playerOnly) out.original.push_back(j);
    out.replayed = readTrace(p + "/b.jsonl", false);
    return out;
}

void expectSameTrace(const Replayed& t) {
    ASSERT_FALSE(t.original.empty());
    ASSERT_EQ(t.original.size(), t.replayed.size());
    for (size_t i = 0; i < t.original.size(); ++i) ASSERT_EQ(t.replayed[i], t.original[i]) << "record " << i;
}

// The real gameplay scene: enemies spawned at random points, the bot's
// joystick drags and presses; the replay repeats the trace record for record.
// The second session has the bot look along its shots through the physics
// world (bystanders in the way), which a replay without the bot never does.
TEST(HarnessProgram, ReplayOfABotSessionOnTheGameplaySceneGivesTheSameTrace) {
    for (const char* args : {"--seed 5 --level 2 --autoplay --frames 1500", "--seed 11 --level 0 --autoplay --frames 2400"}) {
        SCOPED_TRACE(args);
        // Status 1 when the bot has not reached the level's end at the frame limit.
        Replayed t = recordAndReplay(args, "autoplay", -1);
        int inputs = 0, spawns = 0;
        for (auto& j : t.replayed) {
            inputs += j["type"] == "input";
            spawns += j["type"] == "spawn";
        }
        EXPECT_GT(inputs, 0);
        EXPECT_GT(spawns, 0);
        expectSameTrace(t);
    }
}

// A fight with the robot's skills: walking, gunfire, the stomp and the whack
// spending energy among spawned enemies; the replay repeats it record for record.
TEST(HarnessProgram, ReplayOfAFightWithSkillsGivesTheSameTrace) {
    Replayed t = recordAndReplay("--seed 5 --level 2 --script " VT_SOURCE_DIR "/assets/scripts/fight_skills.script",
                                 "script", 0);
    int stomps = 0, spawns = 0, skillTaps = 0;
    for (auto& j : t.replayed) {
        stomps += j["type"] == "sound" && j["clip"] == "stomp";
        spawns += j["type"] == "spawn";
        skillTaps += j["type"] == "input" && j["action"] == "click" && j["result"] == "ok";
    }
    EXPECT_EQ(stomps, 2);  // both stomps ran: the energy allowed them
    EXPECT_EQ(skillTaps, 3);
    EXPECT_GT(spawns, 0);
    expectSameTrace(t);
}
