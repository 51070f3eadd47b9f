#include "platform/physics/Broadphase.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------
// Pairs per proxy.
btBroadphasePair* PairCache::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair && getNumOverlappingPairs() != before) link(a, b);
    return pair;
}

void* PairCache::removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) {
    const int before = getNumOverlappingPairs();
    void* info = btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
    if (getNumOverlappingPairs() != before) unlink(a, b);
    return info;
}

void PairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto it = partners_.find(proxy);
    if (it == partners_.end()) return;
    for (btBroadphaseProxy* other : it->second)
        if (btBroadphasePair* pair = findPair(proxy, other)) cleanOverlappingPair(*pair, dispatcher);
}

void PairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto it = partners_.find(proxy);
    if (it == partners_.end()) return;
    // Each removal edits the lists: take this one first.
    std::vector<btBroadphaseProxy*> others;
    others.swap(it->second);
    partners_.erase(it);
    for (btBroadphaseProxy* other : others) removeOverlappingPair(proxy, other, dispatcher);
}

const std::vector<btBroadphaseProxy*>* PairCache::partners(const btBroadphaseProxy* proxy) const {
    auto it = partners_.find(proxy);
    return it == partners_.end() ? nullptr : &it->second;
}

void PairCache::link(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    partners_[a].push_back(b);
    partners_[b].push_back(a);
}

void PairCache::unlink(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        auto it = partners_.find(self);
        if (it == partners_.end()) continue;  // its list was taken to remove all of its pairs
        auto& v = it->second;
        auto at = std::find(v.begin(), v.end(), other);
        if (at != v.end()) {
            *at = v.back();
            v.pop_back();
        }
        if (v.empty()) partners_.erase(it);
    }
}

// ---------------------------------------------------------------------------
namespace {

// The stage lists of Bullet's broadphase (links[0] previous, links[1] next).
void listAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

void listRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0]) item->links[0]->links[1] = item->links[1];
    else list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

struct PairCollider : btDbvt::ICollide {
    btDbvtBroadphase* bp;
    explicit PairCollider(btDbvtBroadphase* b) : bp(b) {}
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        if (a == b) return;
        bp->m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data), static_cast<btDbvtProxy*>(b->data));
        ++bp->m_newpairs;
    }
};

}  // namespace

Broadphase::Broadphase(PairCache* cache) : btDbvtBroadphase(cache) {
    // Pairing waits for the step (calculateOverlappingPairs), never done
    // proxy by proxy as bounds are set.
    m_deferedcollide = true;
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int, void* userPtr,
                                           int collisionFilterGroup, int collisionFilterMask, btDispatcher*) {
    void* at;
    if (!free_.empty()) {
        at = free_.back();
        free_.pop_back();
    } else {
        if (used_ == kChunk) {
            chunks_.push_back(std::make_unique<Slot[]>(kChunk));
            used_ = 0;
        }
        at = &chunks_.back()[used_++];
    }
    auto* proxy = new (at) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    proxy->stage = m_stageCurrent;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[DYNAMIC_SET].insert(aabb, proxy);
    listAppend(proxy, m_stageRoots[m_stageCurrent]);
    return proxy;  // paired at the next step, with what moved
}

void Broadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    m_sets[proxy->stage == STAGECOUNT ? FIXED_SET : DYNAMIC_SET].remove(proxy->leaf);
    listRemove(proxy, m_stageRoots[proxy->stage]);
    m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    proxy->~btDbvtProxy();
    free_.push_back(proxy);
    m_needcleanup = true;
}

void Broadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    if (proxy->leaf->volume.Contain(aabb)) {
        // Still within the volume it has in its tree: nothing can pair
        // anew, and it is not counted as moved (it ages into the fixed tree).
        proxy->m_aabbMin = aabbMin;
        proxy->m_aabbMax = aabbMax;
        return;
    }
    btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    collideMoved(dispatcher);
    performDeferredRemoval(dispatcher);
}

// Bullet's step of the broadphase, except that a proxy leaving the dynamic
// tree keeps its fattened volume in the fixed one (Bullet shrinks it to the
// exact bounds, so that the next tremor of a resting body moves it back).
void Broadphase::collideMoved(btDispatcher* dispatcher) {
    // Keep both trees balanced, a little each step.
    m_sets[DYNAMIC_SET].optimizeIncremental(1 + (m_sets[DYNAMIC_SET].m_leaves * m_dupdates) / 100);
    if (m_fixedleft) {
        const int count = 1 + (m_sets[FIXED_SET].m_leaves * m_fupdates) / 100;
        m_sets[FIXED_SET].optimizeIncremental(count);
        m_fixedleft = std::max(0, m_fixedleft - count);
    }
    // Proxies not moved for STAGECOUNT steps go to the fixed tree.
    m_stageCurrent = (m_stageCurrent + 1) % STAGECOUNT;
    if (btDbvtProxy* current = m_stageRoots[m_stageCurrent]) {
        do {
            btDbvtProxy* next = current->links[1];
            listRemove(current, m_stageRoots[current->stage]);
            listAppend(current, m_stageRoots[STAGECOUNT]);
            ATTRIBUTE_ALIGNED16(btDbvtVolume) volume = current->leaf->volume;
            m_sets[DYNAMIC_SET].remove(current->leaf);
            current->leaf = m_sets[FIXED_SET].insert(volume, current);
            current->stage = STAGECOUNT;
            current = next;
        } while (current);
        m_fixedleft = m_sets[FIXED_SET].m_leaves;
        m_needcleanup = true;
    }
    // New overlaps: what moved lately against the fixed tree and itself.
    {
        PairCollider collider(this);
        m_sets[DYNAMIC_SET].collideTTpersistentStack(m_sets[DYNAMIC_SET].m_root, m_sets[FIXED_SET].m_root, collider);
        m_sets[DYNAMIC_SET].collideTTpersistentStack(m_sets[DYNAMIC_SET].m_root, m_sets[DYNAMIC_SET].m_root, collider);
    }
    // Ended overlaps: a share of the pairs is checked each step.
    if (m_needcleanup) {
        btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
        if (pairs.size() > 0) {
            int n = std::min(pairs.size(), std::max(m_newpairs, (pairs.size() * m_cupdates) / 100));
            for (int i = 0; i < n; ++i) {
                btBroadphasePair& p = pairs[(m_cid + i) % pairs.size()];
                auto* pa = static_cast<btDbvtProxy*>(p.m_pProxy0);
                auto* pb = static_cast<btDbvtProxy*>(p.m_pProxy1);
                if (!Intersect(pa->leaf->volume, pb->leaf->volume)) {
                    m_paircache->removeOverlappingPair(pa, pb, dispatcher);
                    --n;
                    --i;
                }
            }
            m_cid = pairs.size() > 0 ? (m_cid + n) % pairs.size() : 0;
        }
    }
    ++m_pid;
    m_newpairs = 1;
    m_needcleanup = false;
    m_updates_ratio = m_updates_call > 0 ? btScalar(m_updates_done) / btScalar(m_updates_call) : 0;
    m_updates_done /= 2;
    m_updates_call /= 2;
}

}  // namespace engine
