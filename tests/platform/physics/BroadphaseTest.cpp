// The broadphase on its own: whatever moves, creeps, rests, appears or
// leaves, every pair of overlapping bounds is in the pair cache after a
// step, and each proxy's own list of pairs matches the cache exactly.
#include <gmock/gmock.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "platform/physics/Broadphase.h"

using namespace engine;

namespace {

class BroadphaseWorld : public ::testing::Test {
protected:
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    PairCache cache;
    Broadphase broadphase{&cache};
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BroadphaseWorld() { world.setForceUpdateAllAabbs(false); }
    ~BroadphaseWorld() override {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }

    btCollisionObject* add(const btVector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world.addCollisionObject(o.get());
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    void remove(size_t i) {
        world.removeCollisionObject(objects[i].get());
        objects.erase(objects.begin() + long(i));
    }
    void move(btCollisionObject* o, const btVector3& to) {
        o->getWorldTransform().setOrigin(to);
        world.updateSingleAabb(o);
    }
    void step() { world.performDiscreteCollisionDetection(); }

    // Proxies whose exact bounds overlap (what must be paired).
    std::set<std::pair<int, int>> overlapping() const {
        std::set<std::pair<int, int>> out;
        for (size_t i = 0; i < objects.size(); ++i)
            for (size_t j = i + 1; j < objects.size(); ++j) {
                btVector3 a0, a1, b0, b1;
                broadphase.getAabb(objects[i]->getBroadphaseHandle(), a0, a1);
                broadphase.getAabb(objects[j]->getBroadphaseHandle(), b0, b1);
                if (TestAabbAgainstAabb2(a0, a1, b0, b1)) out.insert(key(objects[i].get(), objects[j].get()));
            }
        return out;
    }
    std::set<std::pair<int, int>> paired() const {
        std::set<std::pair<int, int>> out;
        const btBroadphasePairArray& pairs = cache.getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) out.insert(key(pairs[i].m_pProxy0, pairs[i].m_pProxy1));
        return out;
    }
    // Every proxy's own list holds exactly the cache's pairs that contain it.
    void expectListsMatchTheCache() const {
        std::set<std::pair<int, int>> fromLists;
        for (auto& o : objects) {
            btBroadphaseProxy* p = o->getBroadphaseHandle();
            if (const auto* list = cache.partners(p))
                for (btBroadphaseProxy* other : *list) fromLists.insert(key(p, other));
        }
        EXPECT_EQ(fromLists, paired());
    }
    static std::pair<int, int> key(const btBroadphaseProxy* a, const btBroadphaseProxy* b) {
        return std::minmax(a->m_uniqueId, b->m_uniqueId);
    }
    static std::pair<int, int> key(const btCollisionObject* a, const btCollisionObject* b) {
        return key(a->getBroadphaseHandle(), b->getBroadphaseHandle());
    }
};

}  // namespace

TEST_F(BroadphaseWorld, NoOverlapIsMissedWhateverMovesRestsAppearsOrLeaves) {
    std::mt19937 rng(5);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // A resting row of touching boxes, and loose ones about it.
    for (int i = 0; i < 12; ++i) add({float(i), 0, 0});
    for (int i = 0; i < 30; ++i) add({uniform(-2, 14), uniform(-3, 3), uniform(-3, 3)});
    for (int s = 0; s < 300; ++s) {
        SCOPED_TRACE(s);
        for (size_t i = 12; i < objects.size(); ++i) {
            btCollisionObject* o = objects[i].get();
            btVector3 p = o->getWorldTransform().getOrigin();
            switch (rng() % 6) {
            case 0: move(o, p + btVector3(uniform(-0.01f, 0.01f), 0, 0)); break;  // creeps within its margin
            case 1: move(o, p + btVector3(uniform(-0.4f, 0.4f), uniform(-0.4f, 0.4f), 0)); break;  // walks
            case 2:
                if (rng() % 10 == 0) move(o, {uniform(-2, 14), uniform(-3, 3), uniform(-3, 3)});  // teleports
                break;
            default: break;  // rests (and ages into the fixed tree)
            }
        }
        if (s % 7 == 0) remove(12 + rng() % (objects.size() - 12));  // a shot ends
        if (s % 5 == 0) add({uniform(-2, 14), uniform(-3, 3), uniform(-3, 3)});  // another is fired
        step();
        std::set<std::pair<int, int>> must = overlapping(), have = paired();
        for (const auto& p : must) ASSERT_TRUE(have.count(p)) << "missed " << p.first << "-" << p.second;
        expectListsMatchTheCache();
    }
}

TEST_F(BroadphaseWorld, RemovingAProxyRemovesItsPairsAndNoOther) {
    for (int i = 0; i < 10; ++i) add({float(i) * 0.9f, 0, 0});  // a chain: each overlaps its neighbours
    step();
    step();
    step();  // everything at rest in the fixed tree
    ASSERT_EQ(paired().size(), 9u);
    btBroadphaseProxy* middle = objects[4]->getBroadphaseHandle();
    int id = middle->m_uniqueId;
    remove(4);
    std::set<std::pair<int, int>> left = paired();
    EXPECT_EQ(left.size(), 7u);
    for (const auto& p : left) EXPECT_TRUE(p.first != id && p.second != id);
    expectListsMatchTheCache();
    step();
    EXPECT_EQ(paired(), left) << "the others' pairs stay";
}
