// Delayed calls by name and timed sequences.
#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/TestBehaviours.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::events;
using testing_support::Recorder;

namespace {
class Timers : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // Drops entries left by an earlier test; the second clear below drops what was recorded
        // during setup, so each test starts from an empty list.
        events().clear();
        startEngine();
        obj = eng().createObject("o");
        q = obj->addComponent<testing_support::Quiet>();
        events().clear();
    }
    // Matches the whole entry, so it depends on q keeping its default label, and a Recorder's
    // "r:Ping" is not counted.
    int pings() const { return static_cast<int>(std::count(events().begin(), events().end(), "q:Ping")); }
    GameObject* obj = nullptr;
    testing_support::Quiet* q = nullptr;
};
}  // namespace

TEST_F(Timers, DelayedCallRunsOnceAfterItsDelay) {
    q->invoke("Ping", 0.5f);
    EXPECT_TRUE(q->isInvoking("Ping"));
    // Stops short of the 0.5 s delay; the next step reaches about 0.55 s. The margin on both sides
    // keeps the result independent of the exact frame length.
    seconds(0.45);
    EXPECT_EQ(pings(), 0);
    seconds(0.1);
    EXPECT_EQ(pings(), 1);
    seconds(2);
    EXPECT_EQ(pings(), 1);
    EXPECT_FALSE(q->isInvoking("Ping"));
}

TEST_F(Timers, ZeroDelayRunsAtTheNextProcessing) {
    q->invoke("Ping", 0);
    // Even with no delay the method is not called from inside invoke; it waits for a frame.
    EXPECT_EQ(pings(), 0);
    frames(1);
    EXPECT_EQ(pings(), 1);
}

TEST_F(Timers, TimeScaleZeroHoldsDelayedCalls) {
    q->invoke("Ping", 1.0f);
    seconds(0.5);
    // Half of the one-second delay has passed here. The ten seconds at scale zero add nothing, so
    // 0.45 more gives 0.95 and the last 0.1 gives 1.05.
    Time::setTimeScale(0);
    seconds(10);
    EXPECT_EQ(pings(), 0);
    Time::setTimeScale(1);
    seconds(0.45);
    EXPECT_EQ(pings(), 0);
    seconds(0.1);
    EXPECT_EQ(pings(), 1);
}

TEST_F(Timers, RepeatingCallKeepsItsRhythm) {
    q->invokeRepeating("Ping", 1.0f, 0.5f);
    seconds(0.99);
    EXPECT_EQ(pings(), 0);
    // Due at 1.0, 1.5, 2.0, 2.5, 3.0: five calls by 3.05 s, whatever the frame length.
    while (Time::time() < 3.05) eng().frame(1.0 / 11.0);
    // Frames of about 0.091 s do not divide 0.5 s evenly. If each repeat were timed from the frame
    // that ran the last one, it would take six frames, about 0.545 s, and only four calls would
    // fit.
    EXPECT_EQ(pings(), 5);
}

TEST_F(Timers, CancelAllOrByName) {
    auto* r = obj->addComponent<Recorder>();
    r->label = "r";
    r->invoke("Ping", 0.2f);
    r->invokeRepeating("Ping", 0.1f, 0.1f);
    r->invoke("Add", 0.2f);  // no argument given: an int parameter gets 0
    // Removes both the single and the repeating call under this name, while the pending "Add"
    // stays.
    r->cancelInvoke("Ping");
    EXPECT_FALSE(r->isInvoking("Ping"));
    EXPECT_TRUE(r->isInvoking("Add"));
    seconds(0.5);
    EXPECT_EQ(std::count(events().begin(), events().end(), "r:Ping"), 0);
    EXPECT_EQ(std::count(events().begin(), events().end(), "r:Add0"), 1);
    r->invokeRepeating("Ping", 0.1f, 0.1f);
    r->invoke("Add", 0.1f);
    // Without a name, it drops everything pending on this behaviour.
    r->cancelInvoke();
    EXPECT_FALSE(r->isInvoking());
    seconds(0.5);
    EXPECT_EQ(std::count(events().begin(), events().end(), "r:Ping"), 0);
}

TEST_F(Timers, DeactivatingTheObjectCancelsItsDelayedCalls) {
    q->invoke("Ping", 0.5f);
    q->invokeRepeating("Ping", 0.1f, 0.1f);
    seconds(0.05);
    // The first repeat is due at 0.1 s, so nothing has fired yet. Deactivation discards the calls
    // rather than suspending them: reactivating does not bring them back.
    obj->setActive(false);
    EXPECT_FALSE(q->isInvoking());
    obj->setActive(true);
    seconds(2);
    EXPECT_EQ(pings(), 0);
    // A call asked for while inactive is refused too.
    obj->setActive(false);
    q->invoke("Ping", 0.1f);
    obj->setActive(true);
    seconds(1);
    EXPECT_EQ(pings(), 0);
}

TEST_F(Timers, DisablingOnlyTheBehaviourKeepsItsDelayedCalls) {
    q->invoke("Ping", 0.5f);
    // Only the behaviour is switched off; its object stays active, and that is what keeps the call
    // pending.
    q->setEnabled(false);
    seconds(1);
    EXPECT_EQ(pings(), 1);
}

TEST_F(Timers, UnknownMethodLogsOneLineAndDoesNothing) {
    LogCapture log;
    q->invoke("Nope", 0.1f);
    EXPECT_FALSE(q->isInvoking());
    // No frame has run since invoke, so the unknown name is reported when the call is requested,
    // not when it falls due.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("Nope"), std::string::npos);
    EXPECT_FALSE(q->callMethod("AlsoNope"));
}

TEST_F(Timers, ManyPendingCallsFireInDueOrder) {
    auto* r = obj->addComponent<Recorder>();
    // The delays cycle through 37 values from 0.005 to 0.365 s, so eight or nine calls share each
    // one, and all are due within the 0.5 s run.
    for (int i = 0; i < 300; ++i) r->invoke("Ping", 0.01f * static_cast<float>(i % 37) + 0.005f);
    seconds(0.5);
    EXPECT_EQ(r->counter, 300);
}

// ---------------------------------------------------------------------------
namespace {
// Each coroutine logs around its waits, so the order of entries in log shows when the engine
// resumed it.
class Sequencer : public Behaviour {
    VT_COMPONENT(Sequencer)
    std::vector<std::string> log;
    bool flag = false;
    std::shared_ptr<int> sentinel;  // its use count shows whether locals were destroyed

    Task Seconds(double s) {
        log.push_back("begin");
        co_await WaitForSeconds(s);
        log.push_back("after");
    }
    Task Realtime(double s) {
        co_await WaitForSecondsRealtime(s);
        log.push_back("real");
    }
    Task Frames() {
        log.push_back("f0");
        co_await NextFrame();
        log.push_back("f1");
        co_await NextFrame();
        log.push_back("f2");
    }
    Task EndOfFrame() {
        co_await WaitForEndOfFrame();
        log.push_back("eof");
    }
    Task Until() {
        // The condition reads flag through this, so the component must stay alive for as long as
        // the wait is pending.
        co_await WaitUntil([this] { return flag; });
        log.push_back("until");
    }
    Task Holder() {
        // The copy lives in the coroutine's frame, holding the use count up until that frame is
        // destroyed, even if the wait never completes.
        auto local = sentinel;
        co_await WaitForSeconds(100);
        log.push_back("never");
    }
    Task Repeat() {
        // Has no exit of its own: it runs until stopped from outside, and the wait in each pass
        // hands control back to the engine.
        for (;;) {
            log.push_back("tick");
            co_await WaitForSeconds(0.3);
        }
    }
    // Off by default so that tests comparing the whole log see no "late" entries unless they ask
    // for them.
    bool logLate = false;
    void lateUpdate() override {
        if (logLate) log.push_back("late");
    }
};
}  // namespace
VT_REGISTER(Sequencer, 0) {}

TEST_F(Timers, SequencesRunAtOnceUntilTheirFirstWait) {
    auto* s = obj->addComponent<Sequencer>();
    s->startCoroutine(s->Seconds(0.5));
    EXPECT_THAT(s->log, ElementsAre("begin"));
    seconds(0.45);
    EXPECT_THAT(s->log, ElementsAre("begin"));
    seconds(0.1);
    EXPECT_THAT(s->log, ElementsAre("begin", "after"));
}

TEST_F(Timers, EachKindOfWait) {
    auto* s = obj->addComponent<Sequencer>();
    // Gives the new component a frame of its own, then clears the log so the comparisons below
    // start from nothing.
    frames(1);
    s->log.clear();
    s->logLate = true;
    s->startCoroutine(s->Frames());
    s->startCoroutine(s->EndOfFrame());
    s->startCoroutine(s->Until());
    // Of the three sequences only Frames logs before its first wait.
    EXPECT_THAT(s->log, ElementsAre("f0"));
    frames(1);
    // f1 comes before late update; end-of-frame after it.
    EXPECT_THAT(s->log, ElementsAre("f0", "f1", "late", "eof"));
    s->flag = true;
    frames(1);
    EXPECT_THAT(s->log, ElementsAre("f0", "f1", "late", "eof", "f2", "until", "late"));
}

TEST_F(Timers, RealTimeWaitsIgnoreTheTimeScale) {
    auto* s = obj->addComponent<Sequencer>();
    s->startCoroutine(s->Seconds(0.3));
    s->startCoroutine(s->Realtime(0.3));
    // Both waits are already pending when time stops. Only the real-time one finishes; the other
    // still needs its full 0.3 s once the scale is back to 1.
    Time::setTimeScale(0);
    seconds(0.35);
    EXPECT_THAT(s->log, ElementsAre("begin", "real"));
    Time::setTimeScale(1);
    seconds(0.35);
    EXPECT_THAT(s->log, ElementsAre("begin", "real", "after"));
}

TEST_F(Timers, DeactivationEndsSequencesAndDestroysTheirLocals) {
    auto* s = obj->addComponent<Sequencer>();
    s->sentinel = std::make_shared<int>(7);
    s->startCoroutine(s->Holder());
    // One reference is the component's, the other is the local in the suspended coroutine.
    EXPECT_EQ(s->sentinel.use_count(), 2);
    obj->setActive(false);
    EXPECT_EQ(s->sentinel.use_count(), 1);
    obj->setActive(true);
    // Runs well past the 100 s wait, so a sequence that had survived would have logged "never".
    seconds(200);
    EXPECT_TRUE(std::find(s->log.begin(), s->log.end(), "never") == s->log.end());
}

TEST_F(Timers, DestroyingTheObjectEndsItsSequences) {
    auto* s = obj->addComponent<Sequencer>();
    // The test keeps its own pointer because s must not be read after the object is destroyed. The
    // count falls from three to one once the component and the coroutine's local are both gone.
    auto sentinel = std::make_shared<int>(1);
    s->sentinel = sentinel;
    s->startCoroutine(s->Holder());
    eng().destroy(obj);
    frames(1);
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST_F(Timers, StopOneOrAllSequences) {
    auto* s = obj->addComponent<Sequencer>();
    uint64_t a = s->startCoroutine(s->Repeat());
    s->startCoroutine(s->Seconds(0.5));
    s->stopCoroutine(a);
    seconds(1);
    // The single tick was logged inside startCoroutine, before the stop; the other sequence
    // carries on to "after".
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 1);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "after"), 1);
    s->startCoroutine(s->Repeat());
    s->startCoroutine(s->Seconds(0.5));
    s->stopAllCoroutines();
    // Removes the entries logged while starting, so the zero counts below concern only later
    // resumes.
    s->log.clear();
    seconds(1);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 0);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "after"), 0);
}

TEST_F(Timers, RepeatingSequenceHaltsWhilePaused) {
    auto* s = obj->addComponent<Sequencer>();
    s->startCoroutine(s->Repeat());  // ticks at 0, 0.3, 0.6 ...
    seconds(0.65);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 3);
    // The next tick would be due at 0.9 s, and with time held at about 0.65 s it is not reached.
    Time::setTimeScale(0);
    seconds(3);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 3);
}

TEST_F(Timers, LongDelaysFireOnTimeAcrossTheWheelLevels) {
    // 20 s stays in the fine level, 100 s starts in the coarse level, 4000 s beyond both.
    const float delays[] = {20.0f, 100.0f, 4000.0f};
    for (float d : delays) {
        SCOPED_TRACE(d);
        // Game time carries on from the previous round, so each delay is measured from here, and
        // pings are compared with the count so far.
        double start = Time::time();
        q->invoke("Ping", d);
        int before = pings();
        while (Time::time() + 0.1 < start + d - 0.05) eng().frame(0.1);
        // For the 20 s delay the loop above stops between 19.85 and 19.95 s, before the call is
        // due; the next one runs to at least 20.15 s, past it.
        EXPECT_EQ(pings(), before);
        while (Time::time() < start + d + 0.15) eng().frame(0.1);
        EXPECT_EQ(pings(), before + 1);
    }
}
