// Civilians through the real template, navigation and physics: the closed
// path of waypoints, the flight when hurt, death and its credit, the
// markers hidden in play, and their place in the traffic kit's counts.
#include "FightArena.h"
#include "actors/CiviliansAI.h"
#include "actors/MinimapItem.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/TrafficSystem.h"

using namespace engine;
using namespace fight_test;

namespace {

// open() builds a path and one civilian from the real template and leaves its component in walker.
// The tests then run frames and read its target, health and agent, the player's points in ui, and
// the live counts kept by TrafficSystem. The last test needs no walker and opens a plain arena.
class FightCivilians : public FightArena {
protected:
    // A square path of four waypoints round (20, 20), 10 m a side, and one
    // civilian on it starting at `first`, placed between the point before
    // it and that point.
    void open(int first) {
        // The points are added in corner order, so a point's sibling index is also its number on
        // the path, which pointIndex() relies on.
        json path = {{"name", "Path"}, {"children", json::array()}};
        for (int i = 0; i < 4; ++i)
            path["children"].push_back(
                {{"name", "Point " + std::to_string(i)}, {"tag", "waypoint"}, {"layer", "Waypoint"},
                 {"position", {corner(i).x, 0, corner(i).z}},
                 {"components", {{{"type", "SphereCollider"}, {"fields", {{"radius", 1.2}, {"isTrigger", true}}}},
                                 {{"type", "MeshFilter"}, {"fields", {{"mesh", "disc"}, {"size", {1.2, 0.02, 1.2}}}}},
                                 {{"type", "MeshRenderer"}}, {{"type", "Waypoint"}}}}});
        // Adding 3 modulo 4 steps back one point without going negative: for first = 0 it gives
        // point 3, and the midpoint of (15, 25) and (15, 15) is (15, 20).
        Vec3 at = (corner((first + 3) % 4) + corner(first)) * 0.5f;
        openArena({-30, 0, -30}, json::array({path, {{"template", "civilian"}, {"name", "Walker"}, {"position", {at.x, 0, at.z}},
                                                     {"overrides", {{"CiviliansAI.path", "Path"},
                                                                    {"CiviliansAI.startingPoint", first}}}}}));
        frames(1);
        walker = eng().find("Walker")->getComponent<CiviliansAI>();
        ASSERT_NE(walker, nullptr);
    }
    static Vec3 corner(int i) {
        const Vec3 c[] = {{15, 0, 15}, {25, 0, 15}, {25, 0, 25}, {15, 0, 25}};
        return c[i];
    }
    // A missing target gives -1, which matches no point.
    int pointIndex(Transform* t) { return t ? t->siblingIndex() : -1; }
    CiviliansAI* walker = nullptr;
};

}  // namespace

TEST_F(FightCivilians, ACivilianWalksItsClosedPathFromItsStartingPoint) {
    open(2);
    std::vector<int> visited = {pointIndex(walker->target())};
    // A point is noted only when the target changes. The limit is 40 s at 60 frames per second,
    // and the loop ends early at the fifth entry, after the path has wrapped from 3 to 0 and come
    // back to 2.
    for (int i = 0; i < 60 * 40 && visited.size() < 5; ++i) {
        frames(1);
        int now = pointIndex(walker->target());
        if (now != visited.back()) visited.push_back(now);
    }
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 0, 1, 2}));
    // The loop ends on the frame the target turned to 2, so the civilian must still be near point
    // 1, whose trigger has a radius of 1.2.
    EXPECT_LT((walker->transform().position() - corner(1)).length(), 2.0f) << "it reached point 1 before heading for 2";
}

TEST_F(FightCivilians, ABulletMakesACivilianStandThenRunThenWalkAndTenKillIt) {
    open(0);
    seconds(1);
    NavMeshAgent* agent = walker->agent.get();
    const int before = ui->currentPoints;
    Vec3 p = walker->transform().position();
    // The bullet starts 4 m to the side and 1 m up, flying along +x at the civilian, and lands
    // within the 0.1 s that follow.
    instantiate(*eng().scenes().loadTemplate("bullet_player"), p + Vec3{-4, 1, 0}, Quat::lookRotation({1, 0, 0}));
    seconds(0.1);
    EXPECT_FLOAT_EQ(walker->health(), 90);
    EXPECT_TRUE(agent->isStopped);
    // The run flag is set while the agent is still stopped; the actual running begins only after
    // the stand.
    EXPECT_TRUE(walker->myAnim->getBool("isRun"));
    seconds(0.6);  // 0.7 s after the hit
    EXPECT_TRUE(agent->isStopped);
    // The stand ends between 0.7 s and 0.9 s after the shot, and the agent then moves at 6 instead
    // of its walking speed of 2.
    seconds(0.2);
    EXPECT_FALSE(agent->isStopped);
    EXPECT_FLOAT_EQ(agent->speed, 6);
    seconds(1);
    EXPECT_GT(agent->velocity().length(), 4.0f) << "running";
    seconds(4.3);  // 6.1 s after the hit
    EXPECT_FLOAT_EQ(agent->speed, 2);
    EXPECT_FALSE(walker->myAnim->getBool("isRun"));

    // From 90, eight hits of 10 leave 10 and the civilian lives; the ninth brings it to 0. With
    // the bullet that makes ten hits.
    for (int i = 0; i < 8; ++i) walker->GetDamage(10);
    EXPECT_FALSE(walker->isDead());
    walker->GetDamage(10);
    EXPECT_TRUE(walker->isDead());
    EXPECT_EQ(ui->currentPoints, before + walker->destroyPoints);
}

TEST_F(FightCivilians, ACrushKillsACivilianAtOnceCreditsItOnceAndItIsGoneAfterTwoAndAHalfSeconds) {
    open(0);
    TrafficSystem* sys = TrafficSystem::get();
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), 1);
    seconds(0.5);
    const int before = ui->currentPoints;
    Vec3 p = walker->transform().position();
    // The heavy box falls from a height of 3 above the civilian's present position, and its
    // Destroy component makes the contact a crush.
    spawn({{"name", "Crusher"}, {"position", {p.x, 3, p.z}},
           {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {1.5, 1, 1.5}}}}},
                           {{"type", "Rigidbody"}, {"fields", {{"mass", 200}}}},
                           {{"type", "Destroy"}}}}});
    // A negative value means not dead yet. The loop stops on the first frame that sees the death,
    // so the time is exact to one frame and the removal can be measured from it.
    double diedAt = -1;
    for (int i = 0; i < 60 && diedAt < 0; ++i) {
        frames(1);
        if (walker->isDead()) diedAt = Time::time();
    }
    ASSERT_TRUE(walker->isDead());
    EXPECT_EQ(ui->currentPoints, before + walker->destroyPoints);
    EXPECT_EQ(walker->rb.get(), nullptr) << "its body was removed at once";
    // Damage after death must not credit the points a second time.
    walker->GetDamage(100);
    walker->GetDamage(100);
    EXPECT_EQ(ui->currentPoints, before + walker->destroyPoints);
    // The wait is counted from the death, not from now, so the checks fall at 2.45 s and 2.55 s,
    // either side of the removal.
    seconds(diedAt + 2.45 - Time::time());
    EXPECT_NE(eng().find("Walker"), nullptr);
    seconds(0.1);
    EXPECT_EQ(eng().find("Walker"), nullptr);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), 0);
}

TEST_F(FightCivilians, PathMarkersAreInvisibleInPlay) {
    open(0);
    int markers = 0;
    for (Transform* t : eng().find("Path")->transform().children()) {
        ++markers;
        EXPECT_FALSE(t->gameObject().getComponent<MeshRenderer>()->enabled()) << t->gameObject().name();
    }
    // Without this count the loop would also pass on a path with no children. The hidden markers
    // still serve as path points.
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(TrafficSystem::get()->pathPoints().size(), 4u);
}

TEST_F(FightCivilians, DestroyingAPopulationObjectLowersEachCountItIsFlaggedForAndHidesItsIcon) {
    openArena();
    TrafficSystem* sys = TrafficSystem::get();
    // The police object carries two flags and so counts as both Vehicle and Chase. The person
    // names a separate object as its map icon.
    auto made = eng().scenes().spawnData(
        json::array({{{"name", "Police"},
                      {"components", {{{"type", "MinimapItem"}},
                                      {{"type", "DestroySceneObject"},
                                       {"fields", {{"vehicle", true}, {"PoliceChase", true}, {"mapIcon", "."}}}}}}},
                     {{"name", "Icon"}, {"components", {{{"type", "MinimapItem"}}}}},
                     {{"name", "Person"},
                      {"components", {{{"type", "DestroySceneObject"}, {"fields", {{"human", true}, {"mapIcon", "Icon"}}}}}}}}),
        "population");
    ASSERT_EQ(made.size(), 3u);
    // The objects come back in the order they were listed.
    GameObject *o = made[0], *icon = made[1], *p = made[2];
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 1);
    EXPECT_EQ(sys->live(PopulationKind::Chase), 1);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), 1);
    engine::destroy(o);
    engine::destroy(p);
    // The counts are read after a frame, once the destruction has gone through.
    frames(1);
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 0);
    EXPECT_EQ(sys->live(PopulationKind::Chase), 0);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), 0);
    // The icon is an object of its own and outlives the person; it is only hidden.
    EXPECT_TRUE(icon->getComponent<MinimapItem>()->hidden);
}
