// Animation state machines: parameters and transitions, playback and clip
// events, layers, root motion, poses, controller files and the props' clip player.
#include <algorithm>

#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/TestBehaviours.h"
#include "platform/anim/Animation.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"

using namespace engine;
using testing::HasSubstr;
using testing_support::events;
using testing_support::record;

namespace {

// Receives clip events by name.
class AnimReceiver : public Behaviour {
    VT_COMPONENT(AnimReceiver)
public:
    // Each handler records its own name in the shared event list, so a test can tell which handler
    // ran and how often by counting strings.
    void Tick() { record("Tick"); }
    void RightFoot() { record("RightFoot"); }
    void LeftFoot() { record("LeftFoot"); }
    void PlayNewStompAudio() { record("PlayNewStompAudio"); }
    void StompDamage() { record("StompDamage"); }
    // The number comes from the event's "arg" in the controller file: the "Lonely" state's event
    // with arg 3 is recorded as "Add3".
    void Add(int n) { record("Add" + std::to_string(n)); }
};

// A second receiver of one of the same events.
class AnimEcho : public Behaviour {
    VT_COMPONENT(AnimEcho)
public:
    // The prefix keeps this receiver's calls apart from those of AnimReceiver, so one event
    // reaching both behaviours shows up as two different strings.
    void RightFoot() { record("echo:RightFoot"); }
};

// Takes over root motion.
class AnimMover : public Behaviour {
    VT_COMPONENT(AnimMover)
public:
    Vec3 total;
    int calls = 0;
    // Adds up the motion the animator worked out for each step but never moves the transform. In
    // the root motion test the object therefore stays at the origin while `total` grows.
    void onAnimatorMove() override {
        total += getComponent<Animator>()->deltaPosition();
        ++calls;
    }
};

// Destroys its own object from inside an event.
class AnimSelfDestroyer : public Behaviour {
    VT_COMPONENT(AnimSelfDestroyer)
public:
    // The object, this behaviour and the animator that raised the event all go away inside this
    // call, while the animation step is still running. Nothing may touch a member after it.
    void PlayNewStompAudio() { Engine::current().destroyImmediate(&gameObject()); }
};

}  // namespace

// Clip events find their method through these strings, so each one has to match the "function"
// text in the controller JSON. A handler left out here would count as a missing receiver.
VT_REGISTER(AnimReceiver, 0) {
    c.method("Tick", &AnimReceiver::Tick);
    c.method("RightFoot", &AnimReceiver::RightFoot);
    c.method("LeftFoot", &AnimReceiver::LeftFoot);
    c.method("PlayNewStompAudio", &AnimReceiver::PlayNewStompAudio);
    c.method("StompDamage", &AnimReceiver::StompDamage);
    c.method("Add", &AnimReceiver::Add);
}
VT_REGISTER(AnimEcho, 0) { c.method("RightFoot", &AnimEcho::RightFoot); }
// No methods are listed because this behaviour is reached through the virtual onAnimatorMove, not
// by an event name.
VT_REGISTER(AnimMover, 0) {}
VT_REGISTER(AnimSelfDestroyer, 0) { c.method("PlayNewStompAudio", &AnimSelfDestroyer::PlayNewStompAudio); }

namespace {

// A robot-like controller: a base layer that idles and walks, a skill layer
// (weight 0 by default) that plays a one-pass stomp and returns.
const char* kRobot = R"({
  "parameters": {
    "Go": "trigger", "Stop": "trigger", "Stomp": "trigger",
    "Shoot": "bool",
    "Move": {"type": "float", "default": 0.25},
    "Mode": {"type": "int", "default": 4}
  },
  "clips": {
    "Idle": {"length": 1, "loop": true, "events": [{"time": 0, "function": "Tick"}]},
    "Walk": {"length": 1, "loop": true,
             "events": [{"time": 0.25, "function": "RightFoot"}, {"time": 0.75, "function": "LeftFoot"}]},
    "Stomp": {"length": 0.5,
              "events": [{"time": 0.1, "function": "PlayNewStompAudio"}, {"time": 0.3, "function": "StompDamage"}]},
    "Wave": {"length": 1, "loop": true,
             "poses": {"Arm": {"position": [[0, 0, 0, 0], [1, 0, 2, 0]]}, "Ghost": {"rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]},
                       ".": {"scale": [[0, 1, 1, 1], [1, 2, 3, 1]]}}}
  },
  "layers": [
    {"name": "Base", "default": "Idle",
     "states": {
       "Idle": {"clip": "Idle"},
       "Walk": {"clip": "Walk", "rootMotion": {"forward": 2}},
       "Turn": {"length": 1, "loop": true, "rootMotion": {"turn": 90}},
       "Wave": {"clip": "Wave"},
       "Lonely": {"clip": {"length": 1, "loop": true,
                           "events": [{"time": 0.2, "function": "Add", "arg": 3}, {"time": 0.5, "function": "Nobody"}]}}
     },
     "transitions": [
       {"from": "Idle", "to": "Walk", "when": [{"trigger": "Go"}]},
       {"from": "Walk", "to": "Idle", "when": [{"trigger": "Stop"}]}
     ]},
    {"name": "Skills", "default": "Empty",
     "states": {
       "Empty": {},
       "Stomp": {"clip": "Stomp"},
       "Charge": {"length": 1, "loop": true, "rootMotion": {"forward": 4}}
     },
     "transitions": [
       {"from": "*", "to": "Stomp", "when": [{"trigger": "Stomp"}]},
       {"from": "Stomp", "to": "Empty", "exitTime": 1}
     ]}
  ]
})";

// One transition per condition kind, out of "Idle", in this order.
const char* kConditions = R"({
  "parameters": {"T": "trigger", "B": "bool", "F": "float", "I": "int"},
  "layers": [{"name": "Base", "default": "Idle",
    "states": {"Idle": {}, "Trigger": {}, "Bool": {}, "Greater": {}, "Less": {},
               "IntEquals": {}, "IntGreater": {}, "IntLess": {}, "IntNotEquals": {}},
    "transitions": [
      {"from": "Idle", "to": "Trigger", "when": [{"trigger": "T"}]},
      {"from": "Idle", "to": "Bool", "when": [{"bool": "B", "equals": true}]},
      {"from": "Idle", "to": "Greater", "when": [{"float": "F", "greater": 0.5}]},
      {"from": "Idle", "to": "Less", "when": [{"float": "F", "less": -0.5}]},
      {"from": "Idle", "to": "IntEquals", "when": [{"int": "I", "equals": 2}]},
      {"from": "Idle", "to": "IntGreater", "when": [{"int": "I", "greater": 5}]},
      {"from": "Idle", "to": "IntLess", "when": [{"int": "I", "less": -1}]},
      {"from": "Idle", "to": "IntNotEquals", "when": [{"int": "I", "notEquals": 0}]}
    ]}]
})";

// A file with clips and no layers, for the Animation component. The blade turns from 0 to 90
// degrees about y in one second, so a quarter of a pass stands at 22.5 degrees.
const char* kProp = R"({
  "clips": {"Spin": {"length": 1, "loop": true, "events": [{"time": 0.5, "function": "Tick"}],
                     "poses": {"Blade": {"rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]}}}}
})";

// Shared by all the suites below through the aliases after it. Each test gets three controller
// files in the asset directory, a started engine and an empty event list.
class AnimatorFixture : public testing_support::EngineTest {
protected:
    // The event list outlives a single test, so it is emptied before anything can record. The
    // files are written before the engine starts, so they are in place for the first animator that
    // names them.
    void SetUp() override {
        events().clear();
        assets_.write("anim/robot.json", kRobot);
        assets_.write("anim/conditions.json", kConditions);
        assets_.write("anim/prop.json", kProp);
        startEngine();
    }
    void TearDown() override { events().clear(); }

    // Builds an object with an animator and an AnimReceiver, so the events of kRobot have
    // somewhere to go. No frame is run here, which lets a test set parameters or add more
    // behaviours before the first step.
    Animator* spawn(const std::string& controller, const std::string& name = "Robot") {
        GameObject* go = eng().createObject(name);
        auto* a = go->addComponent<Animator>();
        a->controller = controller;
        go->addComponent<AnimReceiver>();
        return a;
    }
    // Log lines that contain `text`.
    static int mentions(const LogCapture& log, const std::string& text) {
        // Counts lines, not occurrences: a line that holds the text twice still counts once. The
        // "warns once" checks depend on this.
        return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(),
                                              [&](const LogLine& l) { return l.text.find(text) != std::string::npos; }));
    }
    // Compares whole strings, so counting "RightFoot" leaves out "echo:RightFoot".
    static int count(const std::string& e) { return static_cast<int>(std::count(events().begin(), events().end(), e)); }
};

using AnimatorParameters = AnimatorFixture;
using AnimatorEvents = AnimatorFixture;
using AnimatorLayers = AnimatorFixture;
using AnimatorRootMotion = AnimatorFixture;
using AnimatorControllerFiles = AnimatorFixture;
using AnimationClipPlayer = AnimatorFixture;

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and transitions.

TEST_F(AnimatorParameters, DefaultsComeFromTheControllerAndSettersKeepValues) {
    Animator* a = spawn("robot");
    EXPECT_TRUE(a->hasController());
    // No frame runs in this test. The defaults and the starting states have to be readable
    // straight after the controller is named.
    EXPECT_FLOAT_EQ(a->getFloat("Move"), 0.25f);
    EXPECT_EQ(a->getInteger("Mode"), 4);
    EXPECT_FALSE(a->getBool("Shoot"));
    a->setBool("Shoot", true);
    a->setFloat("Move", 1.5f);
    a->setInteger("Mode", -2);
    EXPECT_TRUE(a->getBool("Shoot"));
    EXPECT_FLOAT_EQ(a->getFloat("Move"), 1.5f);
    EXPECT_EQ(a->getInteger("Mode"), -2);
    EXPECT_EQ(a->currentState(0), "Idle");
    EXPECT_EQ(a->currentState(1), "Empty");
}

TEST_F(AnimatorParameters, ValuesSetBeforeTheControllerIsNamedAreKept) {
    GameObject* go = eng().createObject("Robot");
    auto* a = go->addComponent<Animator>();
    // At this point the animator has no declared parameters to check the names against. Both
    // values must be stored anyway and carried over once a controller that declares them is named.
    a->setBool("Shoot", true);
    a->setTrigger("Go");
    a->controller = "robot";
    EXPECT_TRUE(a->getBool("Shoot"));
    frames(1);
    EXPECT_EQ(a->currentState(), "Walk");  // the early trigger drove the first transition
}

TEST_F(AnimatorParameters, ATriggerStaysSetUntilATransitionConsumesIt) {
    Animator* a = spawn("robot");
    a->setTrigger("Stop");  // nothing out of Idle tests "Stop"
    frames(10);
    EXPECT_EQ(a->currentState(), "Idle");
    EXPECT_TRUE(a->getTrigger("Stop"));
    a->setTrigger("Go");
    frames(1);  // one transition per step: Idle -> Walk consumes "Go" only
    EXPECT_EQ(a->currentState(), "Walk");
    EXPECT_FALSE(a->getTrigger("Go"));
    EXPECT_TRUE(a->getTrigger("Stop"));
    frames(1);  // Walk -> Idle consumes the old "Stop"
    EXPECT_EQ(a->currentState(), "Idle");
    EXPECT_FALSE(a->getTrigger("Stop"));

    // Set and reset happen between two steps, so no step ever sees the trigger and the Idle to
    // Walk transition cannot be taken.
    a->setTrigger("Go");
    a->resetTrigger("Go");
    frames(3);
    EXPECT_EQ(a->currentState(), "Idle");
}

TEST_F(AnimatorParameters, EachConditionKindLeadsToItsState) {
    // `set` is a plain function pointer. The lambdas in the table convert to it because they
    // capture nothing, so a new case has to do everything through its Animator argument.
    struct Case {
        const char* name;
        void (*set)(Animator&);
        const char* expect;
    };
    // The order of transitions in kConditions matters for the integer cases. 2 and 7 also satisfy
    // "notEquals 0", but IntEquals and IntGreater come earlier and win. 1 fails "equals 2",
    // "greater 5" and "less -1", and so falls through to IntNotEquals.
    const Case cases[] = {
        {"nothing set", [](Animator&) {}, "Idle"},
        {"trigger set", [](Animator& a) { a.setTrigger("T"); }, "Trigger"},
        {"bool true", [](Animator& a) { a.setBool("B", true); }, "Bool"},
        {"float above", [](Animator& a) { a.setFloat("F", 0.6f); }, "Greater"},
        {"float at the bound (strict)", [](Animator& a) { a.setFloat("F", 0.5f); }, "Idle"},
        {"float below", [](Animator& a) { a.setFloat("F", -0.7f); }, "Less"},
        {"int equal", [](Animator& a) { a.setInteger("I", 2); }, "IntEquals"},
        {"int greater", [](Animator& a) { a.setInteger("I", 7); }, "IntGreater"},
        {"int less", [](Animator& a) { a.setInteger("I", -3); }, "IntLess"},
        {"int not equal", [](Animator& a) { a.setInteger("I", 1); }, "IntNotEquals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own animator, so no parameter or state carries over from the one
        // before. The object is named after the case, which makes log lines easy to place.
        Animator* a = spawn("conditions", c.name);
        c.set(*a);
        // One step is enough, since each target state is a single transition away from Idle.
        frames(1);
        EXPECT_EQ(a->currentState(), c.expect);
    }
}

TEST_F(AnimatorParameters, UnknownOrMistypedParametersWarnOnce) {
    Animator* a = spawn("robot");
    LogCapture log;
    a->setBool("Nope", true);
    // The second write uses another value, so the single warning is tied to the parameter's name
    // and not to what was written.
    a->setBool("Nope", false);
    // "Shoot" is declared as a bool, so this write has to be refused and reported instead of
    // changing the parameter's type.
    a->setFloat("Shoot", 1);
    EXPECT_EQ(mentions(log, "no parameter 'Nope'"), 1);
    EXPECT_EQ(mentions(log, "parameter 'Shoot' is a bool, not a float"), 1);
    // The warning names the object, so a maintainer can find which of many animators sharing a
    // controller has the wrong call.
    EXPECT_THAT(log.lines().front().text, HasSubstr("'Robot'"));
    EXPECT_FALSE(a->getBool("Shoot"));  // the mistyped write did not touch the bool
}

TEST_F(AnimatorParameters, AnAnimatorWithoutControllerStillStoresParameters) {
    GameObject* go = eng().createObject("Plain");
    auto* a = go->addComponent<Animator>();
    a->setTrigger("Death");
    a->setFloat("Walk", 0.5f);
    // With no controller there is no layer count to check the index against, so the weight is
    // kept. With a controller loaded, an index past the last layer is refused, as the layer weight
    // test shows.
    a->setLayerWeight(1, 1);
    frames(2);
    // Two frames have passed and the trigger is still set: only a transition consumes it, and this
    // animator has none.
    EXPECT_TRUE(a->getTrigger("Death"));
    EXPECT_FLOAT_EQ(a->getFloat("Walk"), 0.5f);
    EXPECT_FLOAT_EQ(a->getLayerWeight(1), 1.0f);
    EXPECT_FALSE(a->hasController());
}

// ---------------------------------------------------------------------------
// Playback and events.

TEST_F(AnimatorEvents, EachCrossingRaisesTheEventOnce) {
    Animator* a = spawn("robot");
    a->gameObject().addComponent<AnimEcho>();
    // Idle is one second long, so 2.5 seconds give the entry plus the passes starting at 1 s and 2
    // s: three ticks.
    seconds(2.5);  // Idle loops: its event at time 0 fires at entry and at every pass
    EXPECT_EQ(count("Tick"), 3);
    // The ticks so far are dropped, so the zero count at the end shows that Idle's event stops
    // once Walk has replaced it.
    events().clear();
    a->play("Walk");
    // Walk is one second long with steps at 0.25 and 0.75. Two seconds cross 0.25, 0.75, 1.25 and
    // 1.75, which makes two of each foot.
    seconds(2.0);
    EXPECT_EQ(count("RightFoot"), 2);
    EXPECT_EQ(count("LeftFoot"), 2);
    EXPECT_EQ(count("echo:RightFoot"), 2);  // every behaviour that has the method
    EXPECT_EQ(count("Tick"), 0);
}

TEST_F(AnimatorEvents, EventsFireOnAWeightZeroLayerAndEveryTimeTheClipPlays) {
    Animator* a = spawn("robot");
    // Checked first because the rest only proves something if the skill layer really adds nothing
    // to the pose while its events fire.
    ASSERT_FLOAT_EQ(a->getLayerWeight(1), 0.0f);
    // The second round shows that the events are armed again each time the state is entered, and
    // that the "*" transition works again after the return to Empty.
    for (int round = 1; round <= 2; ++round) {
        a->setTrigger("Stomp");
        // 0.2 s lies between the two stomp events, at 0.1 and 0.3. The sound has fired and the
        // damage has not, so the damage count is still one round behind.
        seconds(0.2);
        EXPECT_TRUE(a->isInState("Stomp", 1));
        EXPECT_EQ(count("PlayNewStompAudio"), round);
        EXPECT_EQ(count("StompDamage"), round - 1);
        // Brings the total to about 0.7 s, past the damage event at 0.3 and the clip's end at 0.5,
        // where exitTime 1 lets the layer go back to Empty without any trigger.
        seconds(0.5);  // the one-pass clip ends, the exit-time transition returns
        EXPECT_EQ(count("StompDamage"), round);
        EXPECT_TRUE(a->isInState("Empty", 1));
    }
}

TEST_F(AnimatorEvents, ArgumentsReachTheReceiverAndAMissingReceiverLogsOneLine) {
    Animator* a = spawn("robot");
    LogCapture log;
    a->play("Lonely");
    // Three passes cross the "Nobody" event three times, yet only one line may be logged. The
    // known event still arrives on every pass, so a missing receiver does not hold up the others.
    seconds(3.0);
    EXPECT_EQ(count("Add3"), 3);
    EXPECT_EQ(mentions(log, "animation event 'Nobody' has no receiver"), 1);
    EXPECT_EQ(mentions(log, "'Robot'"), 1);
}

TEST_F(AnimatorEvents, PlayFromANormalisedTimeAndRestartTheCurrentState) {
    Animator* a = spawn("robot");
    // The arguments are state, layer and normalised time. The change shows at once, before any
    // step has run.
    a->play("Walk", 0, 0.5f);
    EXPECT_EQ(a->currentState(), "Walk");
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
    seconds(0.4);  // 0.5 -> 0.9 of the pass: only the left foot
    EXPECT_EQ(count("LeftFoot"), 1);
    EXPECT_EQ(count("RightFoot"), 0);
    a->play("");  // restart the current state
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.0f);
    // 0.3 s after the restart passes the right foot at 0.25 but not the left at 0.75, so the left
    // count stays at the 1 from before.
    seconds(0.3);
    EXPECT_EQ(count("RightFoot"), 1);
    EXPECT_EQ(count("LeftFoot"), 1);

    a->play("Stomp", -1);  // -1: the first layer that has the state
    EXPECT_TRUE(a->isInState("Stomp", 1));
    // Starting a state on the skill layer leaves the base layer's state as it was: the layers run
    // side by side.
    EXPECT_EQ(a->currentState(0), "Walk");

    LogCapture log;
    a->play("Fly");
    EXPECT_EQ(mentions(log, "no state 'Fly' on layer 'Base'"), 1);
    // A request for an unknown state is logged and otherwise ignored, so the current state keeps
    // playing.
    EXPECT_EQ(a->currentState(), "Walk");
}

TEST_F(AnimatorEvents, ADisabledAnimatorNeitherAdvancesNorRaisesEvents) {
    Animator* a = spawn("robot");
    a->play("Walk");
    frames(1);
    // Taken after one frame, so playback has already moved off the start and a reset to zero would
    // be noticed.
    float before = a->normalizedTime();
    a->setEnabled(false);
    a->setTrigger("Stomp");
    // An enabled Walk would raise each foot event twice in this time, and the pending "Stomp"
    // would have started the skill layer.
    seconds(2);
    EXPECT_FLOAT_EQ(a->normalizedTime(), before);
    EXPECT_EQ(count("RightFoot"), 0);
    EXPECT_EQ(count("PlayNewStompAudio"), 0);
    EXPECT_TRUE(a->getTrigger("Stomp"));  // parameters still work while disabled
    EXPECT_TRUE(a->isInState("Empty", 1));

    a->gameObject().setActive(false);  // an inactive object is the same
    // Enabling the component is not enough while its object is inactive. The trigger set earlier
    // must still be waiting after this second.
    a->setEnabled(true);
    seconds(1);
    EXPECT_EQ(count("PlayNewStompAudio"), 0);

    a->gameObject().setActive(true);
    // The first step after activation consumes the trigger that was set while disabled, and 0.2 s
    // then carries the stomp past its event at 0.1 but not to its end.
    seconds(0.2);
    EXPECT_EQ(count("PlayNewStompAudio"), 1);
    // Walk goes on from the held time instead of starting over: about 0.02 plus 0.2, well short of
    // the wrap at 1.
    EXPECT_GT(a->normalizedTime(0), before);
}

TEST_F(AnimatorEvents, NothingAdvancesAtTimeScaleZero) {
    Animator* a = spawn("robot");
    a->play("Walk");
    frames(1);
    float before = a->normalizedTime();
    Time::setTimeScale(0);
    // A frame at time scale zero takes no transitions either, so the trigger is neither consumed
    // nor lost.
    a->setTrigger("Stomp");
    seconds(1);
    EXPECT_FLOAT_EQ(a->normalizedTime(), before);
    EXPECT_EQ(count("RightFoot"), 0);
    EXPECT_TRUE(a->getTrigger("Stomp"));
    Time::setTimeScale(1);
    // Together with the frame before the pause this passes the right foot at 0.25. The waiting
    // trigger also starts the stomp, whose first event is at 0.1.
    seconds(0.3);
    EXPECT_EQ(count("RightFoot"), 1);
    EXPECT_EQ(count("PlayNewStompAudio"), 1);
}

TEST_F(AnimatorEvents, AReceiverThatDestroysTheObjectEndsTheStepSafely) {
    Animator* a = spawn("robot");
    a->gameObject().addComponent<AnimSelfDestroyer>();
    // The Ref turns false when its object is destroyed. The raw pointer `a` dangles from then on,
    // so the test uses only the Ref after the next step.
    Ref<GameObject> robot = &a->gameObject();
    a->setTrigger("Stomp");
    eng().runFrames(1, 0.1);  // one step reaches the first stomp event
    EXPECT_FALSE(robot);
    EXPECT_LE(count("StompDamage"), 0);
    frames(3);
    // The animator was destroyed in the middle of the system's own step. The count shows that it
    // was also taken off the list and is not stepped again.
    EXPECT_EQ(eng().system<AnimationSystem>()->animatorCount(), 0u);
}

// ---------------------------------------------------------------------------
// Layers, root motion, poses.

TEST_F(AnimatorLayers, WeightsStartFromTheControllerAndAreClamped) {
    Animator* a = spawn("robot");
    // Neither layer of kRobot gives a weight, so the values read here are the defaults: 1 for the
    // base layer and 0 for the one above it.
    EXPECT_EQ(a->layerCount(), 2);
    EXPECT_EQ(a->layerIndex("Skills"), 1);
    EXPECT_FLOAT_EQ(a->getLayerWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(a->getLayerWeight(1), 0.0f);
    a->setLayerWeight(1, 2.0f);
    EXPECT_FLOAT_EQ(a->getLayerWeight(1), 1.0f);
    a->setLayerWeight(1, 0.25f);
    EXPECT_FLOAT_EQ(a->getLayerWeight(1), 0.25f);
    LogCapture log;
    // The valid indices are 0 and 1. A write to layer 3 is reported and not stored, and reading
    // that layer gives 0.
    a->setLayerWeight(3, 1);
    EXPECT_EQ(mentions(log, "no layer 3"), 1);
    EXPECT_FLOAT_EQ(a->getLayerWeight(3), 0.0f);
}

TEST_F(AnimatorRootMotion, AppliedToTheTransformAndScaledByLayerWeight) {
    Animator* a = spawn("robot");
    a->applyRootMotion = true;
    a->play("Walk");  // 2 units per second forward
    seconds(1);
    // One frame of Walk moves 2/60, about 0.033 units, so the tolerance of 0.05 allows for a
    // single frame more or less.
    EXPECT_NEAR(a->transform().position().z, 2.0f, 0.05f);
    // deltaPosition holds the motion of the last step alone, not the distance covered since the
    // state began.
    EXPECT_NEAR(a->deltaPosition().z, 2.0f / 60, 1e-3);

    a->play("Idle");
    // Idle has no root motion, so only Charge moves the robot: 4 units per second times weight 0.5
    // adds 2 to the 2 already walked.
    a->play("Charge", 1);  // 4 per second on the skill layer at half weight
    a->setLayerWeight(1, 0.5f);
    seconds(1);
    EXPECT_NEAR(a->transform().position().z, 4.0f, 0.05f);

    // Charge loops, so without this it would go on pushing the robot forward during the turn and
    // the check on z would fail.
    a->play("Empty", 1);
    a->play("Turn");  // 90 degrees per second about the up axis
    seconds(1);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90.0f, 1.5f);
    EXPECT_NEAR(a->transform().position().z, 4.0f, 0.05f);

    a->applyRootMotion = false;
    a->play("Walk");
    seconds(1);
    EXPECT_NEAR(a->transform().position().z, 4.0f, 0.05f);
}

TEST_F(AnimatorRootMotion, ABehaviourThatOverridesOnAnimatorMoveTakesItOver) {
    Animator* a = spawn("robot");
    a->applyRootMotion = true;
    auto* mover = a->gameObject().addComponent<AnimMover>();
    a->play("Walk");
    seconds(1);
    // One second is 60 steps, with one call for each. Every call adds 2/60, which brings the total
    // to 2.
    EXPECT_EQ(mover->calls, 60);
    EXPECT_NEAR(mover->total.z, 2.0f, 0.05f);
    // An exact comparison: with an override in place the animator itself must not touch the
    // transform at all, and AnimMover only adds up.
    EXPECT_EQ(a->transform().position(), Vec3::zero());

    mover->setEnabled(false);  // a disabled override no longer takes it over
    seconds(1);
    EXPECT_EQ(mover->calls, 60);
    // The second pass is applied by the animator again, from the untouched origin. The first
    // second's motion is not made up for.
    EXPECT_NEAR(a->transform().position().z, 2.0f, 0.05f);
}

TEST_F(AnimatorLayers, PosesMoveNamedChildrenAndReturnThemToRest) {
    Animator* a = spawn("robot");
    // Pose tracks find their target by the child's name, so the object must be called "Arm" and
    // sit below the animated object.
    GameObject* arm = eng().createObject("Arm", &a->transform());
    // The rest position is not a value the clip passes through, so the test can tell the pose from
    // the rest and see the return to it.
    arm->transform().setLocalPosition({1, 0, 0});
    LogCapture log;
    a->play("Wave");
    // Halfway through the pass the keys are blended evenly: the arm's y goes from 0 to 2 and
    // stands at 1, and the scale goes from (1, 1, 1) to (2, 3, 1) and stands at (1.5, 2, 1).
    seconds(0.5);
    EXPECT_NEAR(arm->transform().localPosition().y, 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(arm->transform().localPosition().x, 0.0f);  // the keys give the whole local position
    // "." is the animated object itself; scale keys scale it.
    EXPECT_NEAR(a->transform().localScale().x, 1.5f, 0.05f);
    EXPECT_NEAR(a->transform().localScale().y, 2.0f, 0.1f);
    // Wave loops into another pass here, so the track without a target is met again and must not
    // warn again.
    seconds(1);
    EXPECT_EQ(mentions(log, "no such child"), 1);  // "Ghost" is missing: one warning
    a->play("Idle");
    frames(1);
    // Idle has no pose tracks, so nothing else writes these values. The exact comparison requires
    // the rest pose to be put back as it was, with no drift from the blending.
    EXPECT_EQ(arm->transform().localPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(a->transform().localScale(), Vec3(1, 1, 1));
}

// ---------------------------------------------------------------------------
// Controller files.

TEST_F(AnimatorControllerFiles, BrokenFilesNameTheFileThePlaceAndTheFault) {
    // Each case pairs a faulty file with a part of the message it must give. That part holds the
    // place and the fault; the file name is checked separately in the loop.
    struct Case {
        const char* json;
        const char* expect;
    };
    // The two oversized speeds fail at different stages. 1e39 fits a double but is beyond the
    // float limit of about 3.4e38, so it is reported at its field. 1e400 is too large even for a
    // double and cannot be read as a number at all.
    const Case cases[] = {
        {R"({"layers": [)", "not valid JSON at line 1"},
        {R"({"layers": [{"name": "Base", "states": {"Walk": {"speed": "fast"}}}]})",
         "layer 'Base', state 'Walk', field 'speed': expected a number, found a text"},
        {R"({"layers": [{"name": "Base", "states": {"Walk": {"speed": 1e39}}}]})",
         "layer 'Base', state 'Walk', field 'speed': number out of the range of a float"},
        {R"({"layers": [{"name": "Base", "states": {"Walk": {"speed": 1e400}}}]})",
         "the number 1e400 is out of the range of numbers"},
        {R"({"layers": [{"name": "Base", "states": {"Walk": {"sped": 1}}}]})",
         "layer 'Base', state 'Walk': unknown key \"sped\""},
        {R"({"layers": [{"name": "Base", "states": {"Walk": {"clip": "Run"}}}]})",
         "state 'Walk', field 'clip': no clip 'Run' in \"clips\""},
        {R"({"parameters": {"Go": "trigger"}, "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}, "Walk": {}},
             "transitions": [{"from": "Idle", "to": "Nowhere", "when": [{"trigger": "Go"}]}]}]})",
         "transition 0 (Idle -> Nowhere), field 'to': no state 'Nowhere' in this layer"},
        {R"({"layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}, "Walk": {}},
             "transitions": [{"from": "*", "to": "Walk", "when": [{"trigger": "Gone"}]}]}]})",
         "transition 0 (* -> Walk), condition 0: no parameter 'Gone' is declared"},
        {R"({"parameters": {"Shoot": "bool"}, "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}, "Walk": {}},
             "transitions": [{"from": "Idle", "to": "Walk", "when": [{"float": "Shoot", "greater": 1}]}]}]})",
         "parameter 'Shoot' is a bool, not a float"},
        {R"({"layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}, "Walk": {}},
             "transitions": [{"from": "Idle", "to": "Walk"}]}]})",
         "needs at least one condition"},
        {R"({"clips": {"Walk": {"length": 1, "events": [{"time": 2, "function": "RightFoot"}]}}})",
         "clip 'Walk', event 0, field 'time': must lie within the clip"},
        {R"({"clips": {"Walk": {"loop": true}}})", "clip 'Walk': needs a \"length\""},
        {R"({"layers": [{"name": "Base", "states": {"Idle": {}, "Walk": {}}}]})", "layer 'Base': needs a \"default\" state"},
        {R"({"parameters": {"Move": {"type": "float", "default": "x"}}})",
         "parameter 'Move', field 'default': expected a number, found a text"},
        {R"({"clips": {"Wave": {"length": 1, "poses": {"Arm": {"position": [[0.5, 0, 0, 0], [0.2, 1, 1, 1]]}}}}})",
         "clip 'Wave', pose of 'Arm', position, key 1: keys must be in ascending time"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        // Every case gets a file name of its own, so the result of an earlier load cannot stand in
        // for this one.
        std::string name = "broken" + std::to_string(n++);
        assets_.write("anim/" + name + ".json", c.json);
        // Has to exist before the animator names its controller, or the load error would be logged
        // where the test cannot see it.
        LogCapture log;
        Animator* a = spawn(name);
        EXPECT_FALSE(a->hasController());
        // The lines are joined so that the check does not depend on how many there are or in which
        // order they come.
        std::string all;
        for (auto& l : log.lines()) all += l.text + "\n";
        EXPECT_THAT(all, HasSubstr(c.expect));
        EXPECT_THAT(all, HasSubstr("anim/" + name + ".json"));
    }
}

TEST_F(AnimatorControllerFiles, MissingOrUnsafeNamesAreReportedOncePerRun) {
    LogCapture log;
    Animator* a = spawn("absent");
    // A second object asks for the same absent file. Both end up without a controller, but the
    // failure is logged for the file, not for each user.
    Animator* b = spawn("absent", "Other");
    frames(2);
    EXPECT_FALSE(a->hasController());
    EXPECT_FALSE(b->hasController());
    EXPECT_EQ(mentions(log, "cannot open file"), 1);
    // A name that climbs out of the asset directory is turned down because of its form, which is a
    // different message from a file that cannot be opened.
    Animator* c = spawn("../../etc/passwd");
    EXPECT_FALSE(c->hasController());
    EXPECT_EQ(mentions(log, "not a valid asset name"), 1);
}

TEST_F(AnimatorControllerFiles, TheExampleControllerOfTheGameAssetsLoadsAndPlays) {
    // The fixture has already started an engine on the temporary asset directory, so it is shut
    // down before another starts on the assets in the source tree.
    engine_.reset();
    startEngine(VT_SOURCE_DIR "/assets");
    LogCapture log;
    // Unlike the other tests this one relies on a real asset. Renaming a parameter, state or event
    // used below in the example controller breaks the test.
    Animator* a = spawn("example");
    // Stops here if the load failed and prints the first log line, since that names the fault in
    // the file.
    ASSERT_TRUE(a->hasController()) << (log.lines().empty() ? "" : log.lines().front().text);
    a->setBool("StartWalk", true);
    a->setFloat("Move", 1);
    seconds(1.2);
    EXPECT_EQ(a->currentState(), "Walk");
    EXPECT_GE(count("RightFoot"), 1);
    a->setLayerWeight(1, 1);
    a->setTrigger("Stomp");
    seconds(2);
    EXPECT_EQ(count("StompDamage"), 1);
    a->setTrigger("Death");
    seconds(3);
    EXPECT_EQ(a->currentState(), "Dead");
}

// ---------------------------------------------------------------------------
// The props' clip player.

TEST_F(AnimationClipPlayer, LoopsItsClipAndHoldsWhileSwitchedOff) {
    GameObject* prop = eng().createObject("Fan");
    GameObject* blade = eng().createObject("Blade", &prop->transform());
    prop->addComponent<AnimReceiver>();
    auto* anim = prop->addComponent<Animation>();
    anim->controller = "prop";
    // The clip is one second long with its event at 0.5, so two seconds cross it at 0.5 and 1.5.
    seconds(2.0);
    EXPECT_EQ(count("Tick"), 2);
    EXPECT_TRUE(anim->isPlaying());
    anim->setEnabled(false);
    // Time and pose are read after switching off, so what follows is compared with the held values
    // and not with the last playing frame.
    float held = anim->time();
    Quat pose = blade->transform().localRotation();
    seconds(1.0);
    EXPECT_FLOAT_EQ(anim->time(), held);
    EXPECT_EQ(blade->transform().localRotation(), pose);
    EXPECT_EQ(count("Tick"), 2);
    EXPECT_FALSE(anim->isPlaying());
    anim->setEnabled(true);
    seconds(0.25);
    EXPECT_GT(anim->time(), held);
    // Two seconds ended on a whole pass, so 0.25 s more is a quarter of the next one: 90 * 0.25 =
    // 22.5 degrees. One frame is 1.5 degrees, which the tolerance covers.
    EXPECT_NEAR(blade->transform().localEulerAngles().y, 22.5f, 2.0f);
}
