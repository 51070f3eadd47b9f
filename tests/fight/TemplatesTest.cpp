// The fight's templates load and fit together: links resolve inside each
// copy, and the robot's children sit at the indices other parts rely on.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "player/PlayerShootingControls.h"

using namespace engine;
using namespace fight_test;

// The capture opens before the first load, so an error logged while a template is read fails the
// test even when loadTemplate still returns a pointer.
TEST_F(FightTest, EveryFightTemplateLoadsWithoutErrors) {
    LogCapture log;
    for (const char* name : {"robot", "robot_wreck", "bullet_player", "missile_player", "missile_enemy",
                             "bullet_enemy_light", "bullet_enemy_heavy", "bullet_enemy_spark", "effect_muzzle",
                             "effect_missile_hit", "effect_stomp", "effect_crouch", "blast_enemy", "hit_crusher",
                             "enemy_light", "enemy_heavy", "wreck_enemy_light", "wreck_enemy_heavy"})
        EXPECT_NE(eng().scenes().loadTemplate(name), nullptr) << name;
    for (const LogLine& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

// A renamed or moved part leaves its animation posing nothing (a warning, and
// a limb that no longer swings): every child path a character's clips pose
// is there in its template.
TEST_F(FightTest, EveryAnimatedCharacterHasThePartsItsClipsPose) {
    for (const char* name : {"robot", "crocodile", "tiger", "enemy_light", "enemy_heavy", "gunner_foot",
                             "gunner_emplacement", "zombie", "civilian", "level_transformation"}) {
        SCOPED_TRACE(name);
        GameObject* t = eng().scenes().loadTemplate(name);
        ASSERT_NE(t, nullptr);
        const auto animators = t->getComponentsInChildren<Animator>(true);
        EXPECT_FALSE(animators.empty());
        for (const Animator* a : animators) {
            const AnimatorController* c = a->controllerData();
            ASSERT_NE(c, nullptr) << a->controller;
            for (const std::string& path : c->trackPaths)
                EXPECT_TRUE(path == "." || a->transform().find(path)) << a->controller << " poses '" << path << "'";
        }
    }
}

class FightTemplates : public FightArena {};

TEST_F(FightTemplates, RobotAndEnemiesAreWiredInsideEachCopy) {
    openArena({0, 0, 0}, json::array({enemyAt("light", {20, 0, 0}, "A"), enemyAt("heavy", {-20, 0, 0}, "B")}));
    // These three children are checked by index as well as by name. Putting a new child in front
    // of them, or reordering the robot's template, shifts the numbers and fails here.
    EXPECT_EQ(robot->transform().child(0)->gameObject().name(), "CameraTarget");
    EXPECT_EQ(robot->transform().child(3)->gameObject().name(), "SkillAnchor");
    EXPECT_EQ(robot->transform().child(4)->gameObject().name(), "AimPoint");
    auto* psc = robot->getComponent<PlayerShootingControls>();
    ASSERT_NE(psc, nullptr);
    ASSERT_EQ(psc->bullets_spawnPoints.size(), 2u);
    // Being a child of this robot proves that the link points into the spawned copy and not back
    // into the template it was made from.
    EXPECT_TRUE(psc->bullets_spawnPoints[0]->isChildOf(robot->transform()));
    EXPECT_EQ(psc->stompButton.get(), ui_("Stomp"));
    for (const char* n : {"A", "B"}) {
        GameObject* e = eng().find(n);
        ASSERT_NE(e, nullptr) << n;
        auto* h = e->getComponent<EnemyFireGroundedRobot>();
        auto* s = e->getComponent<EnemyRobotShooter>();
        ASSERT_TRUE(h && s);
        // Two enemies stand in the scene, so comparing each link with the component on the same
        // object also catches a link that resolved into the other enemy.
        EXPECT_EQ(h->eRS.get(), s);
        EXPECT_EQ(s->eFG.get(), h);
        EXPECT_TRUE(h->healthSlider->transform().isChildOf(e->transform()));
        // The bar's range has to follow each enemy's own health, because the light and heavy ones
        // differ, as checked below.
        EXPECT_FLOAT_EQ(h->healthSlider->maxValue(), h->enemyHealth);
    }
    EXPECT_LT(eng().find("A")->getComponent<EnemyFireGroundedRobot>()->enemyHealth,
              eng().find("B")->getComponent<EnemyFireGroundedRobot>()->enemyHealth);
    EXPECT_EQ(gm->num, 2);  // each robot counts itself when its health component is enabled
}
