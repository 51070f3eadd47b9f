// The templates of the gunners, tanks and zombies load and carry what the
// game relies on: tags, spawn location, map items, a health bar that starts
// full, the named children and the animation parameters.
#include "EnemyGroupTest.h"
#include "actors/EnemyFireGrounded.h"
#include "actors/EnemyTank.h"
#include "actors/MinimapItem.h"
#include "actors/ZombieAI.h"
#include "actors/ZombieCombat.h"
#include "core/SpawnLocation.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "ui/MapElement.h"

using namespace engine;
using namespace fight_test;

// A template can load and still log errors on the way, so both the returned pointer and the log
// are checked.
TEST_F(FightTest, EveryNewEnemyTemplateLoadsWithoutErrors) {
    // The capture has to exist before the first template is loaded, or errors from that load would
    // be missed.
    LogCapture log;
    for (const char* name : {"gunner_emplacement", "gunner_foot", "shot_gunner", "tank", "rocket_tank", "blast_tank",
                             "wreck_tank", "zombie", "effect_blood"})
        EXPECT_NE(eng().scenes().loadTemplate(name), nullptr) << name;
    for (const LogLine& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

// Takes the arena and the at() helper from EnemyGroupTest and puts these checks in a suite of
// their own.
class EnemyKindTemplates : public EnemyGroupTest {};

TEST_F(EnemyKindTemplates, EachKindIsTaggedMarkedAndWiredInsideItsCopy) {
    // The four kinds stand 20 apart in a row, with the player's robot 80 away from it.
    openArena({0, 0, 80}, json::array({at("gunner_emplacement", {-30, 0, 0}, "Gun"), at("gunner_foot", {-10, 0, 0}, "Foot"),
                                       at("tank", {10, 0, 0}, "Tank"), at("zombie", {30, 0, 0}, "Zombie")}));
    frames(1);
    // An empty parameter list, as for the tank, skips the animator check below.
    struct Kind { const char* name; const char* tag; std::vector<std::string> params; } kinds[] = {
        {"Gun", "Enemy", {"Fire", "Shoot", "WalkSpeed", "Dead"}},
        {"Foot", "Enemy", {"Fire", "Shoot", "WalkSpeed", "Dead"}},
        {"Tank", "EnemyTank", {}},
        {"Zombie", "Enemy", {"Walk", "Attack", "Hit", "Death"}}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        GameObject* e = eng().find(k.name);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->compareTag(k.tag));
        EXPECT_NE(e->getComponent<SpawnLocation>(), nullptr);
        EXPECT_NE(e->getComponent<MapElement>(), nullptr);
        ASSERT_NE(e->getComponent<MinimapItem>(), nullptr);
        EXPECT_TRUE(e->getComponent<MinimapItem>()->shown());
        if (!k.params.empty()) {
            const AnimatorController* c = e->getComponent<Animator>()->controllerData();
            ASSERT_NE(c, nullptr);
            // findParam() gives an index, and a negative one means the controller has no such
            // parameter.
            for (const std::string& p : k.params) EXPECT_GE(c->findParam(p), 0) << p;
        }
    }
    for (const char* n : {"Gun", "Foot"}) {
        auto* g = eng().find(n)->getComponent<EnemyFireGrounded>();
        // The slider and muzzles must belong to this very enemy. A reference left pointing at the
        // template or at another copy would fail here.
        EXPECT_TRUE(g->healthSlider->transform().isChildOf(g->transform()));
        // The bar starts full only if both its maximum and its value equal the health.
        EXPECT_FLOAT_EQ(g->healthSlider->maxValue(), g->enemyHealth);
        EXPECT_FLOAT_EQ(g->healthSlider->value(), g->enemyHealth);
        for (auto& m : g->bulletSpawnLocation) EXPECT_TRUE(m && m->isChildOf(g->transform()));
    }
    // Only the emplacement bursts: its first child is the spark effect, off.
    Transform* spark = eng().find("Gun")->transform().child(0);
    EXPECT_TRUE(spark->gameObject().compareTag("SparkEffect"));
    EXPECT_FALSE(spark->gameObject().activeSelf());
    EXPECT_FALSE(eng().find("Foot")->transform().child(0)->gameObject().compareTag("SparkEffect"));

    auto* t = eng().find("Tank")->getComponent<EnemyTank>();
    // The list must not be empty, because the next line reads its first element.
    ASSERT_FALSE(t->WeaponsPivot.empty());
    EXPECT_TRUE(t->WeaponsPivot[0]->transform().isChildOf(t->transform()));
    EXPECT_FLOAT_EQ(t->healthSlider->maxValue(), t->tankHealth);

    GameObject* z = eng().find("Zombie");
    // The position among the children matters as well as the name, so reordering the template's
    // children breaks this.
    EXPECT_EQ(z->transform().child(2)->gameObject().name(), "BloodSpot");  // where the blood spurts
    // The component may sit on the zombie itself or on any of its children.
    EXPECT_NE(z->getComponentInChildren<ZombieCombat>(), nullptr);
}
