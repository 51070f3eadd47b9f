// The physics world's broadphase: Bullet's two bounding-volume trees, set
// up so that a step costs what moved, not what is there.
//
// Bullet keeps a "dynamic" tree of proxies updated lately and a "fixed"
// tree of the rest. Here a proxy counts as updated only when its bounds
// leave the fattened volume it has in its tree; a body that rests awake, or
// sleeps, or scenery, ages into the fixed tree keeping that volume and costs
// nothing until it truly moves. New overlaps are found once per step, the
// dynamic tree against both trees (hundreds of shots move every step, and
// one traversal of the trees beats a query per shot), so the pairing work
// is that of the proxies that moved in the last two steps.
//
// The pairs each proxy is in are also kept per proxy, so that removing a
// body (a shot that ended) visits its own few pairs instead of every pair
// of the world (a resting heap has thousands).
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace engine {

// A hashed pair cache that knows each proxy's pairs.
class PairCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override;
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    // The proxies `proxy` is paired with, or nullptr when none.
    const std::vector<btBroadphaseProxy*>* partners(const btBroadphaseProxy* proxy) const;

private:
    void link(btBroadphaseProxy* a, btBroadphaseProxy* b);
    void unlink(btBroadphaseProxy* a, btBroadphaseProxy* b);
    std::unordered_map<const btBroadphaseProxy*, std::vector<btBroadphaseProxy*>> partners_;
};

class Broadphase : public btDbvtBroadphase {
public:
    explicit Broadphase(PairCache* cache);
    // Bullet's, with the proxies made in chunks in the order they are made
    // (the pairs of every step read them: side by side, not scattered).
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    // Proxies in the dynamic tree (moved in the last two steps) and in the fixed one.
    int movingCount() const { return m_sets[DYNAMIC_SET].m_leaves; }
    int restingCount() const { return m_sets[FIXED_SET].m_leaves; }

private:
    void collideMoved(btDispatcher* dispatcher);
    static constexpr size_t kChunk = 256;
    struct alignas(16) Slot {
        unsigned char bytes[sizeof(btDbvtProxy)];
    };
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    std::vector<void*> free_;
    size_t used_ = kChunk;
};

}  // namespace engine
