// The autoplay bot on a small gameplay scene: a walker that moves under the
// joystick relative to the camera and fires while its fire button is held, a
// wall between it and the first enemy, and a win screen with a next-level
// button. The bot must get round the wall, destroy both enemies and go on.
#include <set>

#include <gmock/gmock.h>

#include "TestSupport.h"
#include "frontend/AutoPlay.h"
#include "frontend/AutoPlayFight.h"
#include "frontend/LevelEndTrace.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/input/VirtualInput.h"
#include "platform/widgets/Button.h"

using namespace engine;
using nlohmann::json;

namespace {

class EnemyProbe : public Behaviour {
    VT_COMPONENT(EnemyProbe)
public:
    int hits = 0;
};

// Shows the win screen when both enemies are gone; its next-level button
// stores the next level and reloads the scene, as the game does.
class LevelProbe : public Behaviour {
    VT_COMPONENT(LevelProbe)
public:
    Ref<GameObject> win;
    int kills = 0;
    void kill() {
        ++kills;
        if (Trace::enabled()) Trace::emit("points", {{"points", 50 * kills}, {"enemies", kills}});
        if (kills == 2 && win) win->setActive(true);
    }
    void NextLevel() {
        Store::instance().setInt("CurrentLevel", Store::instance().getInt("CurrentLevel") + 1);
        Engine::current().loadScene("GamePlay");
    }
};

// The player: walks at 6 m/s where the joystick points (camera-relative),
// faces where it walks, and a wall at z 8..9 for |x| < 4 stops it (the
// scene's "Wall" stands there, for the bot to see).
class WalkerProbe : public Behaviour {
    VT_COMPONENT(WalkerProbe)
public:
    bool firing = false;
    float sinceShot = 0;
    int wallHits = 0;
    void FireBullet(bool on) { firing = on; }
    static bool inWall(Vec3 p) { return std::abs(p.x) < 4 && p.z > 8 && p.z < 9; }
    void update() override {
        Vec3 fwd{0, 0, 1}, right{1, 0, 0};  // the fixture's camera looks along +z
        Vec3 move = fwd * Input::axis("Vertical") + right * Input::axis("Horizontal");
        Transform& t = transform();
        if (move.length() > 0.01f) {
            Vec3 next = t.position() + move * (6 * Time::deltaTime());
            if (inWall(next)) ++wallHits;
            else t.setPosition(next);
            t.lookAt(t.position() + move);
        }
        sinceShot += Time::deltaTime();
        if (!firing || sinceShot < 0.3f) return;
        sinceShot = 0;
        // A shot hits the first enemy within 40 m and 15 degrees ahead,
        // unless the wall is in the way: the bot has to get round it.
        for (GameObject* e : Engine::current().findAllWithTag("RobotEnemy")) {
            auto* probe = e->getComponent<EnemyProbe>();
            if (!probe) continue;  // a part of an enemy: the shot hits the enemy itself
            Vec3 to = e->transform().position() - t.position();
            to.y = 0;
            bool blocked = false;
            for (int s = 1; s < 40; ++s) blocked |= inWall(t.position() + to * (static_cast<float>(s) / 40));
            if (!blocked && to.length() < 40 && Vec3::dot(t.forward(), to.normalized()) > 0.96f) {
                Log::debug("hit " + e->name());
                if (++probe->hits >= 3) {
                    destroy(e);
                    Engine::current().find("Level")->getComponent<LevelProbe>()->kill();
                }
                break;
            }
        }
    }
};

json widget(const std::string& name, float x, float y, json components, bool active = true) {
    json c = json::array({{{"type", "RectTransform"}, {"fields", {{"anchoredPosition", {x, y}}, {"sizeDelta", {120, 120}}}}},
                          {{"type", "Image"}}});
    for (auto& x : components) c.push_back(x);
    return {{"name", name}, {"active", active}, {"components", c}};
}

class AutoPlayBot : public testing_support::EngineTest {
protected:
    void SetUp() override {
        assets_.write("scenes.json", R"({"scenes": [{"name": "GamePlay", "file": "gameplay.json"}]})");
        json next = widget("Next", 0, 0, {{{"type", "Button"}, {"fields", {{"onClick", {{{"target", "Level"}, {"method", "NextLevel"}}}}}}}});
        json winScreen = {{"name", "WinDialouge"}, {"active", false}, {"children", {next}}};
        json scene = {
            {"scene", "GamePlay"},
            {"objects",
             {{{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 10, -10}}, {"components", {{{"type", "Camera"}}}}},
              {{"name", "Robot"}, {"tag", "Player"}, {"components", {{{"type", "WalkerProbe"}}}}},
              {{"name", "Wall"}, {"position", {0, 1.5, 8.5}},
               {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {8, 3, 1}}}}}}}},
              // A robot and its tagged part are one enemy, destroyed once.
              {{"name", "Enemy A"},
               {"tag", "RobotEnemy"},
               {"position", {0, 0, 20}},
               {"components", {{{"type", "EnemyProbe"}}}},
               {"children", {{{"name", "Part"}, {"tag", "RobotEnemy"}}}}},
              {{"name", "Enemy B"}, {"tag", "RobotEnemy"}, {"position", {-25, 0, 30}}, {"components", {{{"type", "EnemyProbe"}}}}},
              {{"name", "Level"}, {"components", {{{"type", "LevelProbe"}, {"fields", {{"win", "Canvas/WinDialouge"}}}}}}},
              {{"name", "Canvas"},
               {"components", {{{"type", "Canvas"}}}},
               {"children",
                {widget("Joystick", -450, -200, {{{"type", "Joystick"}, {"fields", {{"movementRange", 50}}}}}),
                 widget("Fire", 450, -200,
                        {{{"type", "HoldButton"}, {"fields", {{"onHold", {{{"target", "Robot"}, {"method", "FireBullet"}}}}}}}}),
                 winScreen}}}}}};
        assets_.write("gameplay.json", scene.dump());
        scene_ = scene;
        startEngine();
        ASSERT_TRUE(eng().scenes().loadSceneList());
    }
    // The same scene with one enemy straight ahead of the robot, 12 m up the
    // +z axis, and `extra` objects.
    void openStraightAhead(json extra) {
        json objects = json::array();
        for (auto& o : scene_["objects"])
            if (o["name"] != "Enemy B") objects.push_back(o);
        for (auto& o : objects)
            if (o["name"] == "Enemy A") o["position"] = {0, 0, 12};
        for (auto& o : extra) objects.push_back(o);
        json scene = scene_;
        scene["objects"] = objects;
        assets_.write("gameplay.json", scene.dump());
        ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
    }
    json scene_;
};

}  // namespace

VT_REGISTER(WalkerProbe, 0) { c.method("FireBullet", &WalkerProbe::FireBullet); }
VT_REGISTER(EnemyProbe, 0) {}
VT_REGISTER(LevelProbe, 0) {
    c.field("win", &LevelProbe::win);
    c.method("NextLevel", &LevelProbe::NextLevel);
}

TEST_F(AutoPlayBot, GetsRoundTheWallWinsAndGoesOnFromTheWinScreen) {
    std::vector<json> inputs;
    int sink = Trace::addSink([&](const json& r) {
        if (r["type"] == "input") inputs.push_back(r);
    });
    Store::instance().setInt("CurrentLevel", 4);
    game::AutoPlay bot(2);
    ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
    int wallHitsFirstLevel = 0;
    float widest = 0;  // how far to the side of the wall's middle the walker went
    for (int i = 0; i < 60 * 120 && !eng().quitRequested(); ++i) {
        if (bot.results().empty())
            if (auto* w = eng().findObjectOfType<WalkerProbe>()) {
                wallHitsFirstLevel = std::max(wallHitsFirstLevel, w->wallHits);
                widest = std::max(widest, std::abs(w->transform().position().x));
            }
        frames(1);
    }
    Trace::removeSink(sink);
    EXPECT_TRUE(eng().quitRequested());
    ASSERT_TRUE(bot.done());
    ASSERT_EQ(bot.results().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& r = bot.results()[static_cast<size_t>(i)];
        EXPECT_EQ(r.level, 4 + i);
        EXPECT_TRUE(r.won);
        EXPECT_EQ(r.enemiesDestroyed, 2);
        EXPECT_EQ(r.points, 100);
        EXPECT_LT(r.seconds, 60);
    }
    EXPECT_GT(wallHitsFirstLevel, 0);  // it did walk into the wall...
    EXPECT_GT(widest, 4);              // ...and round its end to see the enemy behind
    EXPECT_THAT(bot.summary(), testing::HasSubstr("level 5: won, 100 points"));
    // Everything went through the widgets: joystick drags, fire presses, the next-level click.
    std::set<std::string> kinds;
    for (auto& r : inputs) {
        EXPECT_EQ(r["result"], "ok") << r.dump();
        kinds.insert(r["action"].get<std::string>() + " " + r["target"].get<std::string>());
    }
    EXPECT_TRUE(kinds.count("drag Canvas/Joystick"));
    EXPECT_TRUE(kinds.count("press Canvas/Fire"));
    EXPECT_TRUE(kinds.count("click Canvas/WinDialouge/Next"));
}

TEST_F(AutoPlayBot, HoldsFireWhileACivilianStandsInTheLineOfFire) {
    // A civilian between the robot and its enemy: the bot walks on, and only
    // fires once it is past them.
    openStraightAhead(json::array({{{"name", "Passer-by"}, {"tag", "Civilian"}, {"position", {0, 1, 5}},
                                    {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {1, 2, 1}}}}}}}}}));
    game::AutoPlay bot(1);
    int heldBlocked = 0, held = 0;
    for (int i = 0; i < 60 * 10; ++i) {
        frames(1);
        auto* w = eng().findObjectOfType<WalkerProbe>();
        if (!w || !w->firing) continue;
        ++held;
        if (w->transform().position().z < 4) ++heldBlocked;  // still in front of them
    }
    EXPECT_EQ(heldBlocked, 0) << "fired through the civilian";
    EXPECT_GT(held, 0) << "never fired once the way was clear";
}

TEST_F(AutoPlayBot, WalksRoundACrusherOnItsWay) {
    // A crush plate as the city's are (a trigger that crushes what enters
    // it), on the way beyond the wall.
    openStraightAhead(json::array({{{"name", "Crusher 0"}, {"position", {0, 0, 16}},
                                    {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {3, 1, 3}}, {"isTrigger", true}}}},
                                                    {{"type", "Destroy"}}}}}}));
    // Far beyond the plate: the bot walks until its guns reach.
    eng().find("Enemy A")->transform().setPosition({0, 0, 60});
    game::AutoPlay bot(1);
    float nearest = 1e9f;
    for (int i = 0; i < 60 * 12; ++i) {
        frames(1);
        if (auto* w = eng().findObjectOfType<WalkerProbe>()) {
            Vec3 d = w->transform().position() - Vec3{0, 0, 16};
            d.y = 0;
            nearest = std::min(nearest, d.length());
        }
    }
    EXPECT_GT(nearest, 2.5f) << "walked onto the crusher";
    auto* w = eng().findObjectOfType<WalkerProbe>();
    EXPECT_GT(w->transform().position().z, 19) << "got past it";
}

// ---------------------------------------------------------------------------
TEST(LevelEnd, RecordsResultAndCauseOnceAtTheFirstEndScreen) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, json>> records;
        const char* result;
        const char* cause;
    } cases[] = {
        {"points reached", {{"points", {{"total", 60}}}, {"points", {{"total", 120}}}, {"screen", {{"name", "WinDialouge"}, {"shown", true}}}}, "won", "points"},
        {"death", {{"health", {{"value", 20.0}}}, {"health", {{"value", -5.0}}}, {"screen", {{"name", "LoseDialouge"}, {"shown", true}}}}, "lost", "death"},
        {"time up", {{"health", {{"value", 40.0}}}, {"screen", {{"name", "LoseDialouge"}, {"shown", true}}}}, "lost", "time"},
        {"later screens ignored",
         {{"screen", {{"name", "PauseDialouge"}, {"shown", true}}},
          {"screen", {{"name", "LoseDialouge"}, {"shown", true}}},
          {"screen", {{"name", "WinDialouge"}, {"shown", true}}}},
         "lost", "time"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store::instance().resetForTests();
        Time::reset();
        Engine eng;
        std::vector<json> ends;
        int sink = Trace::addSink([&](const json& r) {
            if (r["type"] == "level_end") ends.push_back(r);
        });
        {
            game::LevelEndTrace observer;
            Trace::emit("screen", {{"name", "WinDialouge"}, {"shown", true}});  // before any level: not an end
            eng.runFrames(1);
            Trace::emit("level", {{"index", 7}, {"time", 120}, {"points", 100}});
            eng.runFrames(30);
            for (auto& [type, fields] : c.records) Trace::emit(type, fields);
            eng.runFrames(2);
        }
        Trace::removeSink(sink);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]["level"], 7);
        EXPECT_EQ(ends[0]["result"], c.result);
        EXPECT_EQ(ends[0]["cause"], c.cause);
        EXPECT_EQ(ends[0]["frame"], 32);  // at the end of the next frame (the screens came between frames)
        EXPECT_NEAR(ends[0]["seconds"].get<double>(), 0.5, 1e-6);
        if (std::string(c.what) == "points reached") {
            EXPECT_EQ(ends[0]["points"], 120);
        }
    }
    Time::reset();
}

TEST_F(AutoPlayBot, GivesUpAtAnEndScreenItCannotLeaveInsteadOfHanging) {
    game::AutoPlay bot(2);
    ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
    eng().find("Canvas")->transform().find("WinDialouge/Next")->getComponent<Button>()->interactable = false;
    int framesRun = 0;
    for (; framesRun < 60 * 120 && !eng().quitRequested(); ++framesRun) frames(1);
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_FALSE(bot.done());
    ASSERT_EQ(bot.results().size(), 1u);
    EXPECT_THAT(bot.stuck(), testing::HasSubstr("cannot go on from the end screen"));
    EXPECT_THAT(bot.summary(), testing::HasSubstr("stuck: "));
    // About ten seconds after the win screen came, not at the frame limit.
    EXPECT_NEAR(Time::unscaledTime() - bot.results()[0].seconds, game::AutoPlay::kGiveUpAfter + 1, 1.5);
}

// ---------------------------------------------------------------------------
// The bot's sense of replacements: a fallen enemy comes back where it first
// appeared 5 s later, so with nothing else near the bot waits there.
class AutoPlayWaits : public testing_support::EngineTest {
protected:
    void SetUp() override {
        json scene = {{"scene", "Fixture"},
                      {"objects",
                       {{{"name", "Foe"}, {"tag", "RobotEnemy"}, {"position", {20, 0, 0}}},
                        {{"name", "Far"}, {"tag", "RobotEnemy"}, {"position", {0, 0, 70}}},
                        {{"name", "Near"}, {"tag", "RobotEnemy"}, {"position", {0, 0, -40}}}}}};
        startEngine();
        ASSERT_TRUE(eng().scenes().openSceneData(scene, "fixture"));
    }
};

TEST_F(AutoPlayWaits, ForAFallenEnemyWhereItFirstAppearedWhileNothingElseIsNear) {
    game::AutoPlayFight fight;
    fight.startLevel();
    GameObject* foe = eng().find("Foe");
    GameObject* far = eng().find("Far");
    GameObject* near = eng().find("Near");
    const Vec3 here{0, 0, 0};
    fight.pick({foe, far}, here, 1000, 0);
    foe->transform().setPosition({25, 0, 0});  // it walked before it fell: the place is where it appeared
    Vec3 at;
    game::AutoPlayFight::Target none;
    EXPECT_FALSE(fight.waitForReplacement(here, none, at));  // still standing
    destroy(foe);
    frames(1);
    const game::AutoPlayFight::Target farTarget = fight.pick({far}, here, 1000, 0);
    ASSERT_EQ(farTarget.object, far);
    ASSERT_TRUE(fight.waitForReplacement(here, farTarget, at));
    EXPECT_LT(Vec3::distance(at, {20, 0, 0}), 1e-4f);
    // Not for a place too far off, nor with an enemy near enough to fight.
    EXPECT_FALSE(fight.waitForReplacement({-15, 0, 0}, farTarget, at));
    EXPECT_FALSE(fight.waitForReplacement(here, fight.pick({far, near}, here, 1000, 0), at));
    // Once the replacement is overdue, the bot goes on.
    seconds(game::AutoPlayFight::kReplacedWithin + 0.1);
    EXPECT_FALSE(fight.waitForReplacement(here, fight.pick({far}, here, 1000, 0), at));
}
