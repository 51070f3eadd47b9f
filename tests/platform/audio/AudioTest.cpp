// Sounds: the synthesised clips, the sources' state on the null device, and the mix.
#include <algorithm>
#include <cmath>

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

class AudioFixture : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        sys = eng().system<AudioSystem>();
        ASSERT_NE(sys, nullptr);
    }
    void TearDown() override { AudioListener::setVolume(1); }
    AudioSource* source(const std::string& name, const std::string& clip, Vec3 at = {}) {
        GameObject* go = eng().createObject(name);
        go->transform().setPosition(at);
        auto* s = go->addComponent<AudioSource>();
        s->clip.name = clip;
        return s;
    }
    // Root mean square of the next `seconds` of the mix.
    float loudness(float seconds = 0.05f) {
        std::vector<float> buf(static_cast<size_t>(seconds * ClipLibrary::sampleRate()));
        sys->mix(buf.data(), static_cast<int>(buf.size()));
        double sum = 0;
        for (float v : buf) sum += double(v) * v;
        return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
    }
    AudioSystem* sys = nullptr;
};

using AudioClips = AudioFixture;
using AudioSourceState = AudioFixture;
using AudioMix = AudioFixture;

}  // namespace

TEST_F(AudioClips, PresetsAreDeterministicDistinctAndOfTheirLength) {
    std::vector<std::vector<float>> seen;
    for (const std::string& p : ClipLibrary::presets()) {
        SCOPED_TRACE(p);
        const std::vector<float>& s = ClipLibrary::samples(p);
        EXPECT_EQ(s, ClipLibrary::synthesise(p));  // the same every time it is made
        EXPECT_EQ(s.size(), static_cast<size_t>(ClipLibrary::length(p) * ClipLibrary::sampleRate()));
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.8f, 1e-3);
        for (auto& other : seen) EXPECT_NE(s, other);
        seen.push_back(s);
    }
    EXPECT_FLOAT_EQ(ClipLibrary::length("shot"), 0.18f);
    EXPECT_EQ(ClipLibrary::presetOf("footstep_left"), "footstep");
    LogCapture log;
    EXPECT_FLOAT_EQ(ClipLibrary::length("doorbell"), 0.5f);
    EXPECT_FALSE(ClipLibrary::samples("doorbell").empty());
    ClipLibrary::samples("doorbell");
    EXPECT_EQ(log.lines().size(), 1u);  // one warning for an unknown name
}

TEST_F(AudioSourceState, AClipStopsAfterItsLengthOnTheNullDevice) {
    EXPECT_FALSE(sys->hasDevice());  // headless
    AudioSource* s = source("Gun", "shot");  // 0.18 s
    s->play();
    EXPECT_TRUE(s->isPlaying());
    seconds(0.15);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.15f, 0.02f);
    seconds(0.05);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(sys->voiceCount(), 0u);

    s->pitch = 2;  // twice as fast: half as long
    s->play();
    seconds(0.1);
    EXPECT_FALSE(s->isPlaying());

    s->pitch = 1;
    s->loop = true;
    s->play();
    seconds(1);
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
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
    EXPECT_EQ(sys->voiceCount(), 3u);
    Time::setTimeScale(0);  // a paused game still sounds
    seconds(0.2);
    EXPECT_EQ(s->oneShots().size(), 1u);
    EXPECT_TRUE(s->mainPlaying());
    seconds(1.1);
    EXPECT_TRUE(s->oneShots().empty());
    EXPECT_TRUE(s->isPlaying());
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
    LogCapture log;
    s->play();
    s->playOneShot({"shot"});
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(log.lines().size(), 1u);

    GameObject* go = eng().createObject("Radio");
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
    s->mute = true;
    s->play();
    s->playOneShot({"stomp"});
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
    EXPECT_EQ(loudness(), 0.0f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(sys->voiceCount(), 2u);  // silent, not stopped
    s->mute = false;
    EXPECT_GT(loudness(), 0.01f);
}

TEST_F(AudioMix, DistanceToTheListenerAndMasterVolumeScaleTheMix) {
    GameObject* cam = eng().createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<AudioListener>();
    AudioSource* s = source("Engine", "engine", {0, 0, 2});
    s->loop = true;
    s->spatialBlend = 1;
    s->play();
    const float near = loudness();
    s->transform().setPosition({0, 0, 50});  // 10 times the full-volume distance
    const float far = loudness();
    EXPECT_NEAR(far / near, 0.1f, 0.02f);
    s->transform().setPosition({0, 0, 500});  // past maxDistance
    EXPECT_EQ(loudness(), 0.0f);
    s->spatialBlend = 0;  // a flat source ignores distance
    EXPECT_NEAR(loudness(), near, near * 0.1f);
    AudioListener::setVolume(0.5f);
    EXPECT_NEAR(loudness(), near * 0.5f, near * 0.1f);
    AudioListener::setVolume(0);
    EXPECT_EQ(loudness(), 0.0f);
}
