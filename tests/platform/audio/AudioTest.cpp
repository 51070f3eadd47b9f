// Sounds: the synthesised clips, the sources' state on the null device, and the mix.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/ClipLibrary.h"

using namespace engine;

namespace {

// Tests sound on three levels: the clip table and the samples made from it, the state of sources
// as headless frames pass, and the level of what the mixer writes. This fixture starts the engine
// on the game's assets, creates sources, and reduces a stretch of the mix to one figure that tests
// compare as ratios. The clip table tests use the plain engine fixture instead and write their own
// sounds.json before starting it. The last test opens a device through SDL and measures the file
// it produces. Volumes are static and outlive an engine, so tests must leave them at 1.
class AudioFixture : public testing_support::EngineTest {
protected:
    // The game's assets: the clips measured are the ones the game plays.
    void SetUp() override {
        startEngine(VT_SOURCE_DIR "/assets");
        sys = eng().system<AudioSystem>();
        // A fatal failure in SetUp keeps the test body from running, so tests may use `sys`
        // without checking it.
        ASSERT_NE(sys, nullptr);
    }
    // Resets the master volume only. A test that changes a bus volume has to put it back itself.
    void TearDown() override { AudioListener::setVolume(1); }
    // The source comes back silent: the caller sets loop, pitch, bus and the like, then calls
    // play(). The object is created through the engine, and callers do not free it.
    AudioSource* source(const std::string& name, const std::string& clip, Vec3 at = {}) {
        GameObject* go = eng().createObject(name);
        go->transform().setPosition(at);
        auto* s = go->addComponent<AudioSource>();
        s->clip.name = clip;
        return s;
    }
    // Root mean square of the next `seconds` of the mix.
    float loudness(float seconds = 0.05f) {
        // One float per sample, so 0.05 s needs a twentieth of the sample rate. The test pulls the
        // mix itself, which works because the headless engine has no device doing so.
        std::vector<float> buf(static_cast<size_t>(seconds * ClipLibrary::sampleRate()));
        sys->mix(buf.data(), static_cast<int>(buf.size()));
        double sum = 0;
        for (float v : buf) sum += double(v) * v;
        // This figure grows in proportion to the gain, so half the volume gives half the loudness.
        // The mix tests rely on that for their ratios.
        return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
    }
    AudioSystem* sys = nullptr;
};

using AudioClips = AudioFixture;
using AudioClipTables = testing_support::EngineTest;
using AudioSourceState = AudioFixture;
using AudioMix = AudioFixture;

}  // namespace

TEST_F(AudioClips, PresetsAreDeterministicDistinctAndOfTheirLength) {
    std::vector<std::vector<float>> seen;
    for (const std::string& p : ClipLibrary::presets()) {
        SCOPED_TRACE(p);
        const std::vector<float>& s = ClipLibrary::samples(p);
        // samples() gives the stored clip while synthesise() makes it anew. Equality rules out any
        // dependence on time or on a running random sequence.
        EXPECT_EQ(s, ClipLibrary::synthesise(p));  // the same every time it is made
        // The cast drops a fraction of a sample, so the expected size must be computed in just
        // this way.
        EXPECT_EQ(s.size(), static_cast<size_t>(ClipLibrary::length(p) * ClipLibrary::sampleRate()));
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        // Each preset is scaled to the same peak of 0.8, whatever its synth.
        EXPECT_NEAR(peak, 0.8f, 1e-3);
        for (auto& other : seen) EXPECT_NE(s, other);
        seen.push_back(s);
    }
    EXPECT_FLOAT_EQ(ClipLibrary::length("shot"), 0.18f);
    // A name with a suffix belongs to the preset in front of it, so variants need no table entry
    // of their own.
    EXPECT_EQ(ClipLibrary::presetOf("footstep_left"), "footstep");
    LogCapture log;
    EXPECT_FLOAT_EQ(ClipLibrary::length("doorbell"), 0.5f);
    EXPECT_FALSE(ClipLibrary::samples("doorbell").empty());
    ClipLibrary::samples("doorbell");
    // Three calls used "doorbell", but the warning comes once per name, not once per call.
    EXPECT_EQ(log.lines().size(), 1u);  // one warning for an unknown name
}

TEST_F(AudioClipTables, BrokenEntriesAreNamedAndLeftOutTheRestIsKept) {
    const nlohmann::json data = nlohmann::json::parse(R"({"clips": [
        {"name": "shot", "synth": "crack", "length": 0.18},
        {"name": "roar", "synth": "growel", "length": 1},
        {"name": "hum", "synth": "motor_hum", "length": 0},
        {"name": "shot", "synth": "boom", "length": 1},
        {"name": "bell", "synth": "chime", "length": 0.5, "volume": 2},
        {"synth": "chime", "length": 0.5},
        "tick",
        {"name": "drone", "synth": "motor_hum", "length": 2, "loop": true}
    ]})");
    std::vector<std::string> errors;
    // Of the eight entries only the first and the last are sound, and they keep their order. For
    // the doubled "shot" the first entry wins: crack at 0.18 s, not boom at 1 s.
    std::vector<ClipPreset> table = ClipLibrary::parseTable(data, "sounds.json", errors);
    EXPECT_EQ(table, (std::vector<ClipPreset>{{"shot", "crack", 0.18f, false}, {"drone", "motor_hum", 2.0f, true}}));
    // One message for each rejected entry, in table order. Entries are counted from 0, so "roar",
    // the second, is clip 1.
    EXPECT_THAT(errors, testing::ElementsAre(testing::HasSubstr("clip 1 (\"roar\"): \"synth\" must be one of crack,"),
                                             testing::HasSubstr("clip 2 (\"hum\"): \"length\" must be a number"),
                                             testing::HasSubstr("clip 3 (\"shot\"): the name is already in the table"),
                                             testing::HasSubstr("clip 4 (\"bell\"): unknown key \"volume\""),
                                             testing::HasSubstr("clip 5: needs a \"name\""),
                                             testing::HasSubstr("clip 6: expected an object")));
    // ElementsAre matches the whole list, so the six messages from above must be gone.
    errors.clear();
    // A document of the wrong shape gives an empty table and one message for the file, with no
    // clip number.
    EXPECT_TRUE(ClipLibrary::parseTable(nlohmann::json::array(), "sounds.json", errors).empty());
    EXPECT_THAT(errors, testing::ElementsAre("sounds.json: expected an object with a \"clips\" array"));
}

TEST_F(AudioClipTables, AnotherTableKeepsTheSamplesAVoiceHolds) {
    assets_.write("sounds.json", R"({"clips": [{"name": "beep", "synth": "click", "length": 0.1}]})");
    startEngine();
    EXPECT_EQ(ClipLibrary::presets(), std::vector<std::string>{"beep"});
    // Keeps the address as a playing voice would, not a copy. "beep_short" resolves to the preset
    // "beep".
    const std::vector<float>* held = &ClipLibrary::samples("beep_short");
    EXPECT_EQ(held->size(), static_cast<size_t>(0.1f * ClipLibrary::sampleRate()));
    const std::vector<float> copy = *held;
    // The first engine ends before the table is rewritten; the next startEngine() then reads the
    // new one.
    engine_.reset();
    assets_.write("sounds.json", R"({"clips": [{"name": "beep", "synth": "chime", "length": 0.3}]})");
    startEngine();
    EXPECT_FLOAT_EQ(ClipLibrary::length("beep"), 0.3f);
    EXPECT_NE(ClipLibrary::samples("beep"), copy);
    // Reads through the old pointer: changing the table must neither free nor overwrite samples
    // already handed out, or a voice still holding them would read bad memory.
    EXPECT_EQ(*held, copy);  // still there and unchanged
    engine_.reset();
    std::filesystem::remove(assets_.path() + "/sounds.json");  // no table: every clip is the stand-in tone
    startEngine();
    EXPECT_TRUE(ClipLibrary::presets().empty());
    EXPECT_FLOAT_EQ(ClipLibrary::length("beep"), 0.5f);
}

TEST_F(AudioClipTables, TheWorkerMakesTheTableAndAClipAskedForFirstIsMadeAtOnce) {
    assets_.write("sounds.json", R"({"clips": [{"name": "early_chime", "synth": "chime", "length": 0.4},
                                               {"name": "early_boom", "synth": "boom", "length": 0.9},
                                               {"name": "early_hum", "synth": "motor_hum", "length": 0.5, "loop": true}]})");
    // The count runs on across engines, so only the difference is compared. That needs clip names
    // not made before in this process; these three appear in no other test of the file.
    const size_t before = ClipLibrary::madeCount();
    startEngine();  // hands the three clips to the worker
    // Asked for at once, wherever the worker is: complete, and the same samples.
    EXPECT_EQ(ClipLibrary::samples("early_boom"), ClipLibrary::synthesise("early_boom"));
    // Without this wait the worker might still be busy with the other clips and the count could
    // fall short.
    ClipLibrary::waitForBackground();
    // early_boom was wanted by this thread and by the worker, yet it counts once. The direct call
    // of synthesise() above does not count.
    EXPECT_EQ(ClipLibrary::madeCount(), before + 3);
    for (const std::string& p : ClipLibrary::presets()) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ClipLibrary::samples(p), ClipLibrary::synthesise(p));
    }
}

TEST_F(AudioSourceState, AClipStopsAfterItsLengthOnTheNullDevice) {
    EXPECT_FALSE(sys->hasDevice());  // headless
    AudioSource* s = source("Gun", "shot");  // 0.18 s
    s->play();
    EXPECT_TRUE(s->isPlaying());
    seconds(0.15);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.15f, 0.02f);
    // 0.15 s and 0.05 s make 0.20 s, past the clip's 0.18 s. The voice is then dropped without a
    // call of stop().
    seconds(0.05);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(sys->voiceCount(), 0u);

    // At pitch 2 the clip lasts 0.09 s, so it is over within the 0.1 s that follow.
    s->pitch = 2;  // twice as fast: half as long
    s->play();
    seconds(0.1);
    EXPECT_FALSE(s->isPlaying());

    s->pitch = 1;
    // One second is more than five passes of 0.18 s, so only looping can keep the source playing.
    s->loop = true;
    s->play();
    seconds(1);
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    // isPlaying() turns false at once on stop(); the voice count is read after one more frame.
    frames(1);
    EXPECT_EQ(sys->voiceCount(), 0u);
}

TEST_F(AudioSourceState, OneShotsOverlayTheClipAndPlayInRealTime) {
    AudioSource* s = source("Robot", "engine");
    s->loop = true;
    s->play();
    s->playOneShot({"footstep"});  // 0.12 s
    s->playOneShot({"explosion"}, 0.5f);  // 1.2 s
    EXPECT_EQ(s->oneShots().size(), 2u);
    // The looping clip and two one-shots each hold a voice, so one-shots neither replace the clip
    // nor each other.
    EXPECT_EQ(sys->voiceCount(), 3u);
    // Sounds must advance by real time: after 0.2 s the 0.12 s footstep is over although game time
    // stands still. After 1.3 s in all the 1.2 s explosion has ended as well.
    Time::setTimeScale(0);  // a paused game still sounds
    seconds(0.2);
    EXPECT_EQ(s->oneShots().size(), 1u);
    EXPECT_TRUE(s->mainPlaying());
    seconds(1.1);
    EXPECT_TRUE(s->oneShots().empty());
    EXPECT_TRUE(s->isPlaying());
    // Clearing `loop` while the clip plays does not cut it off; the current pass still runs to its
    // end.
    s->loop = false;
    seconds(1.0);  // the clip ends at the end of its current pass
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceState, DisabledSourcesPlayNothingAndDisablingStops) {
    AudioSource* s = source("Box", "click");
    s->loop = true;
    s->play();
    s->setEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // The capture starts after the source was disabled, so the single line counted below comes
    // from the two refused calls together.
    LogCapture log;
    s->play();
    s->playOneShot({"shot"});
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(log.lines().size(), 1u);

    GameObject* go = eng().createObject("Radio");
    // The object is made inactive before the component is added, so that playOnAwake has no chance
    // to start the clip until setActive(true).
    go->setActive(false);
    auto* r = go->addComponent<AudioSource>();
    r->clip.name = "music";
    r->playOnAwake = true;
    EXPECT_FALSE(r->isPlaying());
    go->setActive(true);  // plays when enabled
    EXPECT_TRUE(r->isPlaying());
}

TEST_F(AudioSourceState, EveryPlayedSoundLeavesATraceRecord) {
    std::vector<nlohmann::json> records;
    int id = Trace::addSink([&](const nlohmann::json& r) {
        if (r["type"] == "sound") records.push_back(r);
    });
    AudioSource* s = source("Robot", "footstep");
    // Muted sounds are traced as well, marked by "muted". A trace therefore shows that a sound was
    // triggered, not that it could be heard.
    s->mute = true;
    s->play();
    s->playOneShot({"stomp"});
    // The sink holds a reference to the local `records`, so it must be removed before an ASSERT
    // can leave the test.
    Trace::removeSink(id);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["clip"], "footstep");
    EXPECT_EQ(records[1]["clip"], "stomp");
    EXPECT_EQ(records[1]["object"], "Robot");
    EXPECT_EQ(records[1]["muted"], true);
}

TEST_F(AudioMix, MuteSilencesTheClipAndItsOneShots) {
    AudioSource* s = source("Robot", "engine");
    s->loop = true;
    s->play();
    s->playOneShot({"explosion"});
    EXPECT_GT(loudness(), 0.01f);
    s->mute = true;
    // Exactly zero: a muted source adds nothing to the mix, not even a faint rest, and this covers
    // its one-shots too.
    EXPECT_EQ(loudness(), 0.0f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(sys->voiceCount(), 2u);  // silent, not stopped
    s->mute = false;
    EXPECT_GT(loudness(), 0.01f);
}

TEST_F(AudioMix, DistanceToTheListenerAndMasterVolumeScaleTheMix) {
    GameObject* cam = eng().createObject("Main Camera");
    cam->setTag("MainCamera");
    // Distance is measured from this object, which stays where it was created while the source is
    // moved.
    cam->addComponent<AudioListener>();
    AudioSource* s = source("Engine", "engine", {0, 0, 2});
    s->loop = true;
    s->spatialBlend = 1;
    s->play();
    const float near = loudness();
    // The full-volume distance is thus 5: at 2 the source plays at full level, at 50 it falls to
    // 5/50 = 0.1.
    s->transform().setPosition({0, 0, 50});  // 10 times the full-volume distance
    const float far = loudness();
    EXPECT_NEAR(far / near, 0.1f, 0.02f);
    // The falloff alone would leave 5/500 = 0.01 here. Beyond maxDistance the source is cut to
    // exact silence instead.
    s->transform().setPosition({0, 0, 500});  // past maxDistance
    EXPECT_EQ(loudness(), 0.0f);
    s->spatialBlend = 0;  // a flat source ignores distance
    // Each call of loudness() takes a later stretch of the clip, whose level varies a little,
    // hence the 10% margin.
    EXPECT_NEAR(loudness(), near, near * 0.1f);
    AudioListener::setVolume(0.5f);
    EXPECT_NEAR(loudness(), near * 0.5f, near * 0.1f);
    AudioListener::setVolume(0);
    EXPECT_EQ(loudness(), 0.0f);
}

TEST_F(AudioMix, TheMusicAndTheEffectsHaveVolumesOfTheirOwn) {
    AudioSource* music = source("Music", "engine");
    music->bus = AudioBus::Music;
    music->loop = true;
    AudioSource* effect = source("Robot", "engine");
    effect->loop = true;
    music->play();
    // Both sources use the same clip, so each is measured alone first and differs from the other
    // only in its bus.
    const float musicAlone = loudness();
    music->stop();
    effect->play();
    const float effectAlone = loudness();
    AudioListener::setBusVolume(AudioBus::Music, 0);
    music->play();
    effect->stop();
    EXPECT_EQ(loudness(), 0.0f);  // the music is off
    music->stop();
    effect->play();
    // The music bus is still at 0 here, so an unchanged level shows that it does not touch the
    // effects.
    EXPECT_NEAR(loudness(), effectAlone, effectAlone * 0.1f);  // the effects are not
    AudioListener::setBusVolume(AudioBus::Music, 1);
    AudioListener::setBusVolume(AudioBus::Effects, 0.5f);
    EXPECT_NEAR(loudness(), effectAlone * 0.5f, effectAlone * 0.1f);
    AudioListener::setBusVolume(AudioBus::Effects, 1);
    EXPECT_GT(musicAlone, 0.01f);
}

// A real sound device: SDL's disk driver writes what the device plays to a
// file, in real time, so a change of volume is heard as a change of the
// level the mix wrote.
TEST(AudioDevice, AVolumeChangeIsHeardAsAChangeOfTheMixedLevel) {
    // Which drivers exist depends on how SDL was built, so the test is skipped where "disk" is
    // absent.
    bool hasDisk = false;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) hasDisk |= std::string(SDL_GetAudioDriver(i)) == "disk";
    if (!hasDisk) GTEST_SKIP() << "this SDL has no disk audio driver";
    testing_support::TempDir dir;
    const std::string file = dir.path() + "/heard.raw";
    // Both variables must be set before the engine is created, since SDL reads them when audio is
    // started and the device opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    struct Phase {
        float master, music;
    };
    // The expected gains are the products 1, 0.25 and 0.5 * 0.25 = 0.125. The last phase shows
    // that master and bus volume multiply.
    const Phase phases[] = {{1, 1}, {1, 0.25f}, {0.5f, 0.25f}};
    bool opened = false;
    LogCapture log;
    {
        Engine::Config cfg;
        cfg.headless = false;  // the device is opened
        // Without a renderer the engine can run in non-headless mode, which the device needs, on a
        // machine with no display.
        cfg.withoutSystems = {"Renderer"};
        // The engine lives only inside this block: it must be gone, and the device with it, before
        // the file is read below.
        Engine engine(cfg);
        auto* sys = engine.system<AudioSystem>();
        ASSERT_NE(sys, nullptr);
        opened = sys->hasDevice();
        if (opened) {
            GameObject* go = engine.createObject("Music");
            auto* s = go->addComponent<AudioSource>();
            s->clip.name = "engine";
            s->bus = AudioBus::Music;
            s->loop = true;
            s->play();
            for (const Phase& p : phases) {
                AudioListener::setVolume(p.master);
                AudioListener::setBusVolume(AudioBus::Music, p.music);
                // Timed by the wall clock, because the device plays in real time however fast the
                // frames are run. Three phases of 600 ms give about 1.8 s of sound.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
                while (std::chrono::steady_clock::now() < until) {
                    engine.frame(1.0 / 60);
                    SDL_Delay(10);
                }
            }
        }
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    AudioListener::setVolume(1);
    AudioListener::setBusVolume(AudioBus::Music, 1);
    // Reported only here, after the environment and the volumes are restored, so that a failure
    // does not carry over into later tests.
    if (!opened) {
        std::string why;
        for (const LogLine& l : log.lines()) why += l.text + "; ";
        FAIL() << "the sound device did not open on SDL's disk driver: " << why;
    }

    std::ifstream in(file, std::ios::binary);
    std::vector<float> heard;
    // The file is raw floats without a header. The loop ends at the first incomplete read.
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) heard.push_back(v);
    // The level of each 50 ms the device played, leaving out the silence
    // it plays when the mix runs dry for a moment.
    const size_t window = static_cast<size_t>(ClipLibrary::sampleRate() / 20);
    std::vector<float> levels;
    // A last piece shorter than a full window is left out, since its level would not be
    // comparable.
    for (size_t at = 0; at + window <= heard.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += double(heard[i]) * heard[i];
        float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(window)));
        if (rms > 1e-4f) levels.push_back(rms);
    }
    // 1.8 s would fill 36 windows of 50 ms; half of that is enough. With 18 windows each middle
    // part below still holds two, so the median is never taken from an empty list.
    ASSERT_GE(levels.size(), 18u) << heard.size() << " samples heard";
    // Each phase is a third of what was heard: its middle part is its level.
    auto levelOf = [&](int phase) {
        const size_t n = levels.size();
        // With 36 levels the parts are 4 to 8, 16 to 20 and 28 to 32, end excluded. The outer
        // thirds of each phase are skipped because buffered sound makes a volume change arrive
        // late.
        std::vector<float> part(levels.begin() + static_cast<long>(n * (3 * phase + 1) / 9),
                                levels.begin() + static_cast<long>(n * (3 * phase + 2) / 9));
        std::sort(part.begin(), part.end());
        // The median, so that a single odd window, such as one partly silent, does not shift the
        // level.
        return part[part.size() / 2];
    };
    const float full = levelOf(0);
    EXPECT_GT(full, 0.01f);
    // Compared as ratios to the first phase, so the clip's own loudness does not matter.
    EXPECT_NEAR(levelOf(1) / full, 0.25f, 0.06f);
    EXPECT_NEAR(levelOf(2) / full, 0.125f, 0.04f);
}
