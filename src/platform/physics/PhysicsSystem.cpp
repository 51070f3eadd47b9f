/*
 * Keeps Bullet's world in step with the engine's components and reports back what touched. Each
 * collider and body has a record, reached through the component's native_ pointer, that ties it to
 * Bullet and remembers the transform version last handed over. onFixedStep pushes changes into the
 * world, steps it, writes awake bodies' poses back, compares the touching pairs with earlier ones,
 * and calls the behaviours last, when the pair tables are settled. Sphere queries, character moves
 * and rays (static-only ones apart) first bring moved transforms into the world, then map Bullet's
 * hits back to colliders through user pointers.
 */
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <btBulletDynamicsCommon.h>

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/physics/Broadphase.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/ParticleSystem.h"
#include "platform/physics/ProceduralMesh.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

VT_SYSTEM(PhysicsSystem, 100);

namespace {

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 vt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
Quat vt(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

// A contact point within this distance (or with an impulse) counts as touching.
constexpr float kTouchDistance = 0.005f;

std::string objectPath(const GameObject& go) {
    std::string p = go.name();
    for (Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

float maxAbs(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
// Scales may be negative (mirrored objects), while Bullet's shapes take positive sizes, so sizes
// and scales pass through their absolute values.
Vec3 absv(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Pair ids by key: open addressing, so the per-step look-ups of touching
// pairs stay in a few cache lines (keys are never 0).
class FlatMap {
public:
    // Walks from the key's home slot to the first match or the first empty slot. The walk ends
    // because insert keeps at least half of the slots empty. The returned pointer is good until
    // the next insert or erase, which may move entries.
    uint32_t* find(uint64_t k) {
        if (keys_.empty()) return nullptr;
        for (size_t i = hash(k) & mask_;; i = (i + 1) & mask_) {
            if (keys_[i] == k) return &vals_[i];
            if (keys_[i] == 0) return nullptr;
        }
    }
    void insert(uint64_t k, uint32_t v) {
        // Room is made before probing, at half load: the first insert allocates 64 slots, which
        // hold 32 keys, and the 33rd doubles them to 128. An existing key gets its value
        // overwritten and is not counted twice.
        if ((count_ + 1) * 2 > keys_.size()) grow();
        size_t i = hash(k) & mask_;
        while (keys_[i] != 0 && keys_[i] != k) i = (i + 1) & mask_;
        if (keys_[i] == 0) ++count_;
        keys_[i] = k;
        vals_[i] = v;
    }
    void erase(uint64_t k) {
        if (keys_.empty()) return;
        size_t i = hash(k) & mask_;
        while (keys_[i] != k) {
            if (keys_[i] == 0) return;
            i = (i + 1) & mask_;
        }
        // Simply emptying the slot would cut the probe runs that pass over it, and find would miss
        // keys stored further on, so later entries of the run are moved into the hole.
        keys_[i] = 0;
        --count_;
        // Shift back what followed it in its probe run.
        for (size_t j = (i + 1) & mask_; keys_[j] != 0; j = (j + 1) & mask_) {
            size_t ideal = hash(keys_[j]) & mask_;
            // The entry at j may fill the hole at i unless its home slot lies after i and up to j,
            // going round the end. With the hole at 3 and an entry at 5, a home of 3 moves it and
            // a home of 4 leaves it. With 64 slots, a hole at 62 and an entry at 1, a home of 63
            // or 0 stays and 62 moves.
            bool move = i <= j ? (ideal <= i || ideal > j) : (ideal <= i && ideal > j);
            if (move) {
                keys_[i] = keys_[j];
                vals_[i] = vals_[j];
                keys_[j] = 0;
                i = j;
            }
        }
    }

private:
    static size_t hash(uint64_t k) {
        // The mask keeps the low bits alone, so the folding brings the smaller id, which sits in
        // the key's upper half, down into them.
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k);
    }
    void grow() {
        std::vector<uint64_t> ok;
        std::vector<uint32_t> ov;
        ok.swap(keys_);
        ov.swap(vals_);
        // The capacity starts at 64 and doubles, so it stays a power of two, which `mask_ = cap -
        // 1` relies on. Reinserting cannot grow the table again, since the old keys fill at most a
        // quarter of the new one.
        size_t cap = std::max<size_t>(64, ok.size() * 2);
        keys_.assign(cap, 0);
        vals_.assign(cap, 0);
        mask_ = cap - 1;
        count_ = 0;
        for (size_t i = 0; i < ok.size(); ++i)
            if (ok[i]) insert(ok[i], ov[i]);
    }
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> vals_;
    size_t mask_ = 0, count_ = 0;
};

// Records and Bullet bodies are made in chunks, in the order they are made,
// so that the walks of every step read memory in order (a heap of crates
// made one after another lies side by side) instead of wherever the
// allocator put each among the objects and components made with it.
template <class T, size_t N = 128>
class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // The slot freed last is used first; when none is free, the newest chunk gives its next one,
    // and a full chunk is followed by another. Chunks are separate allocations that are kept, so a
    // pointer stays good until destroy().
    template <class... A>
    T* make(A&&... args) {
        void* p;
        if (!free_.empty()) {
            p = free_.back();
            free_.pop_back();
        } else {
            if (chunks_.empty() || used_ == N) {
                chunks_.push_back(std::make_unique<Chunk>());
                used_ = 0;
            }
            p = chunks_.back()->bytes + sizeof(T) * used_++;
        }
        return new (p) T(std::forward<A>(args)...);
    }
    void destroy(T* t) {
        if (!t) return;
        t->~T();
        // The memory is kept for the next make(). The pool's own destructor frees the chunks
        // without running ~T, so whoever owns live objects has to destroy them first, as ~Impl
        // does.
        free_.push_back(t);
    }

private:
    struct Chunk {
        alignas(T) unsigned char bytes[sizeof(T) * N];
    };
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<void*> free_;
    size_t used_ = 0;
};

// A Bullet body that goes back to the pool it came from.
struct BodyDeleter {
    Pool<btRigidBody>* pool = nullptr;
    void operator()(btRigidBody* b) const { pool->destroy(b); }
};
using BodyPtr = std::unique_ptr<btRigidBody, BodyDeleter>;

}  // namespace

struct BodyRec;
struct ColliderRec;

// What a Bullet collision object stands for (its user pointer).
struct Proxy {
    BodyRec* body = nullptr;          // the body it moves with
    ColliderRec* col = nullptr;       // the one collider (nullptr: a body's compound of parts)
    CharacterController* character = nullptr;
    bool trigger = false;
    uint32_t layerBits = 1;   // the layers it is on (a body of several parts: all of theirs)
    uint32_t meets = ~0u;     // the layers it pairs with
};

// The system's side of one Collider: a snapshot of the fields it was built from, its shape, and
// either a Bullet object of its own or a place among its body's parts, not both. It may outlast
// the component's registration while pairs still refer to it.
struct ColliderRec {
    Collider* c = nullptr;  // only while not removed; a departed collider is reached by `handle`
    Handle handle;
    const Transform* tr = nullptr;
    uint32_t id = 0;
    ShapeDesc desc;
    // The isTrigger and center the collider was attached with; the step compares them with the
    // component's fields to notice direct writes.
    bool trigger = false;
    Vec3 center;
    std::shared_ptr<btCollisionShape> shape;  // primitive shapes are shared by equal colliders
    // The triangles of a non-convex mesh. Bullet's triangle shape refers to them without owning
    // them, so they have to stay as long as the shape is used.
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btCollisionObject> obj;  // own object (not a part of a body's shape)
    BodyRec* body = nullptr;
    CharacterController* character = nullptr;
    bool part = false;                       // part of body's shape
    btTransform local = btTransform::getIdentity();  // pose in the body's frame (parts)
    // The transform version the object's pose was last taken from; while it is unchanged, syncing
    // costs one comparison.
    uint32_t version = 0;
    bool removed = false;
    std::vector<uint32_t> pairs;  // slots of the pairs it is in
    Proxy proxy;
};

// The system's side of one Rigidbody. The btRigidBody is replaced whenever its parts or
// isKinematic change, while this record and its Proxy keep their address, so user pointers and
// ColliderRec::body stay good.
struct BodyRec {
    Rigidbody* rb = nullptr;
    Transform* tr = nullptr;
    BodyPtr body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    // Solid colliders in the order of the compound's children. partOf() turns a child index
    // straight into an entry here, so a change of this list has to be followed by rebuildBody().
    std::vector<ColliderRec*> parts;
    std::vector<ColliderRec*> followers;  // triggers and other own objects that move with it
    Proxy proxy;
    uint32_t version = 0;
    // Copies of the component's fields as last applied, compared at each step to find what was
    // changed. `mass` is the clamped value, at least 1e-4.
    float mass = 1, drag = 0, angularDrag = 0;
    bool kinematic = false, gravity = true, freeze = false;
    // Linear velocity just before the step, used in events because the solver has changed the
    // body's own velocity by the time they are built.
    btVector3 preVel{0, 0, 0};
    bool inWorld = false;
    bool wasActive = false;  // awake after the last step
    bool building = false;   // its colliders are being gathered: made once they all are
};

// Two touching colliders, a being the one with the smaller id, which makes the pair the same
// whichever way round Bullet reports it.
struct Pair {
    ColliderRec* a = nullptr;  // nullptr: a free slot
    ColliderRec* b = nullptr;
    uint64_t stamp = 0;    // last step it was seen touching
    uint64_t checked = 0;  // last step its end was considered
    int serial = 0;        // tells a reused slot from the pair a manifold remembers
    bool fresh = false;
    bool trigger = false;
};

// What a pair's begin gathered, kept beside the pairs (same slots): the
// walks over every pair each step read only the small records above, and a
// slot keeps its contact list's room when it is reused.
struct PairDetail {
    btVector3 impulse{0, 0, 0};  // on a
    std::vector<ContactPoint> contacts;  // normals toward a
};

// One notification to be made, from one side's view. Both sides are held as handles because
// callbacks made before this one may destroy them.
struct Event {
    enum Kind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit } kind;
    Ref<Collider> self, other;
    Ref<Rigidbody> selfBody, otherBody;
    Vec3 impulse, relativeVelocity;
    std::vector<ContactPoint> contacts;
};

namespace {
// Both sides have to accept the other. A collider on layer 3 has layerBits 8, so the other's
// `meets` must contain 8, and the same the other way round; a proxy without layer bits meets
// nothing.
bool layersMeet(const Proxy& a, const Proxy& b) { return (a.meets & b.layerBits) && (b.meets & a.layerBits); }

// Decides which overlaps become pairs. Triggers need one side that moves, be it a body or a
// character; solids need at least one dynamic body. So a kinematic body or a character against a
// wall makes no pair, while a character against a dynamic crate does.
bool pairAllowed(const Proxy& a, const Proxy& b) {
    if (!layersMeet(a, b)) return false;
    if (a.body && a.body == b.body) return false;
    if (a.character && a.character == b.character) return false;
    bool movA = a.body || a.character, movB = b.body || b.character;
    if (a.trigger || b.trigger) return movA || movB;
    bool dynA = a.body && !a.body->kinematic, dynB = b.body && !b.body->kinematic;
    return dynA || dynB;
}

// Fast small bodies (bullets) are swept once per step, where the world
// would also sweep them a second time to make predictive contacts: the
// sweep that stops them at what they would tunnel through is enough here,
// and the contact is met at the next step.
//
// Bounds: Bullet brings every object's bounds up to date every step, which
// for what sleeps and for scenery repeats the same bounds over and over (a
// sleeping heap of 5,000 boxes, 5,000 bounds a step). Here only what is
// awake is updated, and once more what entered the world (Bullet enters an
// object with its bare bounds and widens them by the contact margin at its
// first update) or went to sleep since the last step (its last move is not
// in its bounds yet); what is moved while asleep or static is updated where
// it is moved (syncObjectPose, syncBodyPose). The bounds each object has at
// each step are the same as with Bullet's way.
struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }

    // The object's second user index: to be updated at the next step although it may not be awake.
    static constexpr int kEntered = 1;
    // Marks the object for one bounds update even if it sleeps. The count may exceed the number of
    // marked objects (one can be marked twice, or removed again); it merely tells whether marks
    // are worth looking for.
    void entered(btCollisionObject* o) {
        o->setUserIndex2(kEntered);
        ++entering_;
    }
    void updateAabbs() override {
        const bool any = entering_ > 0;
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (o->isActive() || (any && o->getUserIndex2() == kEntered)) {
                o->setUserIndex2(0);
                updateSingleAabb(o);
            }
        }
        entering_ = 0;
    }

private:
    int entering_ = 0;
};

struct Filter : btOverlapFilterCallback {
    // Bullet's pair cache asks this in place of its own group and mask test, so the groups passed
    // when objects are added do not decide the pairs. Objects without a Proxy are let through.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<Proxy*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
        auto* b = static_cast<Proxy*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
        if (!a || !b) return true;
        return pairAllowed(*a, *b);
    }
};
}  // namespace

struct PhysicsSystem::Impl {
    // Declared in the order they depend on each other: the dispatcher takes the config, the
    // broadphase the pair cache, the world the rest. C++ constructs them in this order and
    // destroys them in reverse.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    PairCache pairCache;
    Broadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;

    std::vector<ColliderRec*> cols;   // registered, in registration order
    std::vector<BodyRec*> bodies;
    Pool<btRigidBody> rigidPool;
    Pool<ColliderRec> colPool;
    Pool<BodyRec> bodyPool;
    std::vector<ColliderRec*> departed;  // removed records that still have pairs (freed once they end)
    std::vector<ParticleSystem*> particles;
    std::vector<btCollisionObject*> wokenStatics;
    uint32_t nextId = 1;
    int nextSerial = 1;

    std::vector<Pair> pairs;  // slots; a pair keeps its slot while it lasts
    std::vector<PairDetail> details;  // per slot of `pairs`
    std::vector<uint32_t> freePairs;
    FlatMap pairIndex;
    std::vector<uint32_t> freshPairs;     // begun this step
    std::vector<uint32_t> ends;           // pairs ending in this step, kept with their room
    std::vector<ColliderRec*> recheck;    // records changed or removed since the last step
    std::vector<ColliderRec*> activeOwn;  // own objects taking part in this step
    std::vector<BodyRec*> activeBodies;   // bodies awake after this step
    std::vector<Event> events;            // this step's, kept with their room between steps
    std::vector<Ref<Behaviour>> callbackTargets;  // the behaviours of the object an event is for

    Impl() {
        world.setGravity(bt(Physics::gravity()));
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    }

    ~Impl() {
        // The records go back to their pools before the pools go.
        for (ColliderRec* r : cols) colPool.destroy(r);
        for (ColliderRec* r : departed) colPool.destroy(r);
        for (BodyRec* b : bodies) bodyPool.destroy(b);
    }

    // The order of the arguments does not matter: ids 3 and 7 give (3 << 32) | 7 either way. Ids
    // start at 1, which keeps keys away from 0, FlatMap's mark of an empty slot.
    static uint64_t key(const ColliderRec* a, const ColliderRec* b) {
        uint32_t x = std::min(a->id, b->id), y = std::max(a->id, b->id);
        return (uint64_t(x) << 32) | y;
    }

    ColliderRec* rec(const Collider* c) const { return static_cast<ColliderRec*>(c->native_); }
    BodyRec* rec(const Rigidbody* r) const { return static_cast<BodyRec*>(r->native_); }

    // ---- shapes ------------------------------------------------------------
    // Boxes, spheres and capsules of the same kind and dimensions share one
    // Bullet shape (they are never changed once made): a heap of equal
    // crates reads one shape instead of a thousand scattered in memory.
    struct ShapeKey {
        // 0 is a box, 1 a sphere, 2 to 4 a capsule along x, y or z. The other fields hold the
        // final, scaled dimensions and are compared exactly.
        int kind;
        float a, b, c;
        auto operator<=>(const ShapeKey&) const = default;
    };
    std::map<ShapeKey, std::weak_ptr<btCollisionShape>> shapes;
    size_t shapesPruneAt = 64;

    template <class Make>
    std::shared_ptr<btCollisionShape> sharedShape(const ShapeKey& key, Make&& make) {
        // The map holds weak pointers, so a shape lives as long as colliders use it; an entry
        // whose shape has gone is filled again under the same key.
        auto& slot = shapes[key];
        if (auto live = slot.lock()) return live;
        std::shared_ptr<btCollisionShape> made(make());
        slot = made;
        // Dead entries are swept out when the map reaches the threshold, which is then set to
        // twice what is left: 50 survivors give 100. The new entry is already stored and alive, so
        // it survives the sweep.
        if (shapes.size() >= shapesPruneAt) {
            std::erase_if(shapes, [](const auto& e) { return e.second.expired(); });
            shapesPruneAt = std::max<size_t>(64, shapes.size() * 2);
        }
        return made;
    }

    // Makes r.shape from the snapshot in r.desc and the transform's world scale. The scale goes
    // into the dimensions rather than onto the Bullet shape, since shapes are shared. On false
    // there is no shape, and attach() adds nothing to the world.
    bool buildShape(ColliderRec& r, bool movingBody) {
        r.shape.reset();
        r.mesh.reset();
        const ShapeDesc& d = r.desc;
        Vec3 s = r.c->transform().lossyScale();
        switch (d.kind) {
        case ShapeDesc::Kind::Box: {
            // Bullet wants half sizes: size (1, 2, 1) with scale (2, 1, -1) gives (1, 1, 0.5). The
            // floor of 0.001 keeps a flat box from having no thickness.
            Vec3 h = Vec3::scale(absv(d.size), absv(s)) * 0.5f;
            h = {std::max(h.x, 1e-3f), std::max(h.y, 1e-3f), std::max(h.z, 1e-3f)};
            r.shape = sharedShape({0, h.x, h.y, h.z}, [&] {
                auto* box = new btBoxShape(bt(h));
                // A margin of 0.04 would swallow a thin box, so it is held to a fifth of the
                // smallest half size: 0.01 for a half size of 0.05.
                box->setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
                return box;
            });
            break;
        }
        case ShapeDesc::Kind::Sphere: {
            // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 with
            // scale (1, 3, 2) gives 1.5.
            float rad = std::max(1e-3f, std::fabs(d.radius) * maxAbs(s));
            r.shape = sharedShape({1, rad, 0, 0}, [&] { return new btSphereShape(rad); });
            break;
        }
        case ShapeDesc::Kind::Capsule: {
            int axis = clampInt(d.direction, 0, 2);
            float along = std::fabs(s[axis]);
            float across = 0;
            for (int i = 0; i < 3; ++i)
                if (i != axis) across = std::max(across, std::fabs(s[i]));
            float rad = std::max(1e-3f, std::fabs(d.radius) * across);
            // Bullet's capsule height leaves out the caps. Height 2 and radius 0.5 along y with
            // scale (1, 2, 3) give a radius of 0.5 * 3 = 1.5 and a cylinder of 2 * 2 - 2 * 1.5 =
            // 1. A height too small for the caps gives 0, which is a sphere.
            float cyl = std::max(0.0f, std::fabs(d.height) * along - 2 * rad);
            r.shape = sharedShape({2 + axis, rad, cyl, 0}, [&]() -> btCollisionShape* {
                if (axis == 0) return new btCapsuleShapeX(rad, cyl);
                if (axis == 2) return new btCapsuleShapeZ(rad, cyl);
                return new btCapsuleShape(rad, cyl);
            });
            break;
        }
        case ShapeDesc::Kind::Mesh: {
            TriangleMesh m;
            if (!proceduralMesh(d.mesh, m)) {
                Log::error("object '" + objectPath(r.c->gameObject()) + "', component " + r.c->className() +
                           ", field 'mesh': unknown mesh '" + d.mesh + "'; the collider has no shape");
                return false;
            }
            // A dynamic body gets the hull whatever `convex` says, because Bullet's triangle mesh
            // shape is not made for dynamic bodies. Under a kinematic body the triangles are kept
            // unless `convex` is set.
            if (d.convex || movingBody) {
                auto* hull = new btConvexHullShape();
                // Passing false puts off recomputing the hull's bounds, which is done once after
                // the last vertex rather than for each.
                for (const Vec3& v : m.vertices) hull->addPoint(bt(Vec3::scale(v, s)), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                r.shape.reset(hull);
            } else {
                r.mesh = std::make_unique<btTriangleMesh>();
                for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
                    r.mesh->addTriangle(bt(Vec3::scale(m.vertices[m.indices[i]], s)),
                                        bt(Vec3::scale(m.vertices[m.indices[i + 1]], s)),
                                        bt(Vec3::scale(m.vertices[m.indices[i + 2]], s)));
                r.shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true);
            }
            break;
        }
        case ShapeDesc::Kind::None:
            return false;
        }
        return true;
    }

    // World pose of a collider's shape (transform pose with the centre offset).
    static btTransform colliderPose(const Collider& c, const Vec3& center) {
        // The centre is scaled, then rotated, then added: centre (0, 1, 0) with scale (1, 2, 1),
        // no rotation and position (5, 0, 0) lands at (5, 2, 0). The pose itself carries no scale,
        // since that is in the shape.
        const Transform& t = c.transform();
        Quat q = t.rotation();
        Vec3 p = t.position() + q * Vec3::scale(center, t.lossyScale());
        return btTransform(bt(q), bt(p));
    }
    static btTransform objectPose(const Transform& t) { return btTransform(bt(t.rotation()), bt(t.position())); }

    static void setLayer(Proxy& p, int layer) {
        const LayerTable& t = Engine::current().scenes().layers();
        // Layer 3 gives bit 8. A layer outside the table gives no bits, so layersMeet() refuses
        // the object, and the range test keeps the shift in bounds.
        p.layerBits = layer >= 0 && layer < LayerTable::kMaxLayers ? 1u << layer : 0u;
        p.meets = t.mask(layer);
    }

    // ---- ownership -------------------------------------------------------------
    // The nearest live body at or above the collider; else the nearest character.
    void findOwner(const Collider& c, BodyRec*& body, CharacterController*& character) {
        body = nullptr;
        character = nullptr;
        // Climbs from the collider's object and stops at the first one with an owner, so a
        // character nearer to the collider hides a body further up. Components whose native_ is
        // null are not registered and are passed over.
        for (const Transform* t = &c.transform(); t; t = t->parent()) {
            for (auto& comp : t->gameObject().components()) {
                if (comp->isDestroyed()) continue;
                if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->native_) {
                    body = rec(rb);
                    return;
                }
                if (auto* cc = dynamic_cast<CharacterController*>(comp.get()); cc && cc->native_ && !character)
                    character = cc;
            }
            // Tested after all components of the object, so a body on the same object is found
            // whatever their order.
            if (character) return;
        }
    }

    // Puts a record into the world according to its owner.
    void attach(ColliderRec& r) {
        // Takes a fresh snapshot of the component, finds the owner and then goes one of two ways:
        // a solid under a body becomes a part of that body's shape, anything else gets a Bullet
        // object of its own. The record must not be in the world already.
        r.desc = r.c->shapeDesc();
        r.trigger = r.c->isTrigger;
        r.center = r.c->center;
        findOwner(*r.c, r.body, r.character);
        // A controller is its own character and does not become a part of a body above it; with
        // the body cleared here it gets its own object below.
        if (auto* cc = dynamic_cast<CharacterController*>(r.c)) r.character = cc, r.body = nullptr;
        r.proxy = Proxy{r.body, &r, r.character, r.trigger};
        setLayer(r.proxy, r.c->gameObject().layer());
        r.part = r.body && !r.trigger;
        if (!buildShape(r, r.body && !r.body->kinematic)) {
            r.part = false;
            r.version = r.c->transform().version();
            return;
        }
        if (r.part) {
            r.body->parts.push_back(&r);
            // While addBody() gathers the colliders, rebuilding here would make and drop a Bullet
            // body for each part.
            if (!r.body->building) rebuildBody(*r.body);
        } else {
            makeObject(r);
            if (r.body) r.body->followers.push_back(&r);
        }
        r.version = r.c->transform().version();
    }

    void makeObject(ColliderRec& r) {
        r.obj = std::make_unique<btCollisionObject>();
        r.obj->setCollisionShape(r.shape.get());
        r.obj->setUserPointer(&r.proxy);
        r.obj->setWorldTransform(colliderPose(*r.c, r.center));
        int flags = 0;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        bool isStatic = !r.body && !r.character;
        if (isStatic) {
            r.obj->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
            world.addCollisionObject(r.obj.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            // Scenery is put to sleep so that the work of each step passes it by; world.entered()
            // below still gives it one bounds update.
            r.obj->setActivationState(ISLAND_SLEEPING);
        } else {
            r.obj->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            world.addCollisionObject(r.obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            // Keeps the object awake for good, so its contacts are looked at in each step even
            // while it stands still.
            r.obj->forceActivationState(DISABLE_DEACTIVATION);
        }
        world.entered(r.obj.get());
    }

    // Takes the record out of the world but leaves its pairs alone; they are settled, with their
    // events, by the next step's check.
    void detach(ColliderRec& r) {
        if (r.obj) {
            // Bullet and wokenStatics hold plain pointers to the object, so both have to let go of
            // it before it is destroyed.
            world.removeCollisionObject(r.obj.get());
            wokenStatics.erase(std::remove(wokenStatics.begin(), wokenStatics.end(), r.obj.get()), wokenStatics.end());
            r.obj.reset();
        }
        if (r.body) {
            auto& f = r.body->followers;
            f.erase(std::remove(f.begin(), f.end(), &r), f.end());
            if (r.part) {
                auto& p = r.body->parts;
                p.erase(std::remove(p.begin(), p.end(), &r), p.end());
                // The old compound still refers to this part's shape, and the indices of the parts
                // after it have shifted, so the body is made again at once.
                rebuildBody(*r.body);
            }
        }
        r.body = nullptr;
        r.character = nullptr;
        r.part = false;
    }

    void reattach(ColliderRec& r) {
        detach(r);
        attach(r);
        // Touching pairs survive a reattach if the next step sees them again; recheck makes sure
        // they are looked at even if neither side is awake.
        if (!r.pairs.empty()) recheck.push_back(&r);
    }

    // ---- bodies ----------------------------------------------------------------
    void rebuildBody(BodyRec& b) {
        // Makes the Bullet body from the component's fields and b.parts, replacing one that
        // exists. Shape, mass, flags and group depend on these together, so a change of parts or
        // of isKinematic comes here instead of patching the body.
        Rigidbody& rb = *b.rb;
        btVector3 vel(0, 0, 0), ang(0, 0, 0);
        btTransform pose = objectPose(rb.transform());
        bool had = b.body != nullptr;
        if (had) {
            // Read before the old body goes and set again on the new one, so a dynamic body that
            // gains or loses a collider keeps its motion.
            vel = b.body->getLinearVelocity();
            ang = b.body->getAngularVelocity();
            pose = b.body->getWorldTransform();
            if (b.inWorld) world.removeRigidBody(b.body.get());
            b.inWorld = false;
        }
        b.kinematic = rb.isKinematic;
        // Bullet takes a mass of 0 to mean immovable, so a dynamic body is kept just above it.
        b.mass = std::max(rb.mass, 1e-4f);
        b.gravity = rb.useGravity;
        b.freeze = rb.freezeRotation;
        b.drag = rb.drag;
        b.angularDrag = rb.angularDrag;
        btTransform bodyInv = objectPose(rb.transform()).inverse();
        btCollisionShape* shape = &b.empty;
        b.compound.reset();
        bool single = b.parts.size() == 1;
        if (single) {
            ColliderRec& p = *b.parts[0];
            p.local = bodyInv * colliderPose(*p.c, p.center);
            // A single part that sits on the body's frame, within 1e-6 units and radians, lends
            // its shape directly and spares the compound. An offset or turned one needs a compound
            // to carry its local pose.
            single = p.local.getOrigin().length2() < 1e-12 && p.local.getRotation().getAngle() < 1e-6;
        }
        if (single) {
            shape = b.parts[0]->shape.get();
            b.parts[0]->local.setIdentity();
        } else if (!b.parts.empty()) {
            b.compound = std::make_unique<btCompoundShape>(true, int(b.parts.size()));
            for (ColliderRec* p : b.parts) {
                p->local = bodyInv * colliderPose(*p->c, p->center);
                b.compound->addChildShape(p->local, p->shape.get());
            }
            shape = b.compound.get();
        }
        float mass = b.kinematic ? 0.0f : b.mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) {
            // An empty shape has no extent to derive an inertia from, so a body without colliders
            // gets a tenth of its mass on each axis: 0.5 for a mass of 5.
            if (shape == &b.empty) inertia = btVector3(1, 1, 1) * (0.1f * mass);
            else shape->calculateLocalInertia(mass, inertia);
        }
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = pose;
        // The assignment sends the old body back to the pool, which is why it had to leave the
        // world further up.
        b.body = BodyPtr(rigidPool.make(info), BodyDeleter{&rigidPool});
        b.body->setUserPointer(&b.proxy);
        // With one direct part, hits name it through `col`; with a compound, `col` is null and
        // partOf() goes by the child index.
        b.proxy = Proxy{&b, single ? b.parts[0] : nullptr, nullptr, false};
        if (!b.parts.empty()) {
            b.proxy.layerBits = 0;
            b.proxy.meets = 0;
            for (ColliderRec* p : b.parts) {
                // The union lets the broadphase keep a pair that some part may want: parts on
                // layers 1 and 3 give 2 | 8 = 10. gatherContacts() then tests the layers of the
                // parts that really touch.
                b.proxy.layerBits |= p->proxy.layerBits;
                b.proxy.meets |= p->proxy.meets;
            }
        }
        if (b.kinematic) {
            b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b.body->setActivationState(DISABLE_DEACTIVATION);
        }
        if (shape == &b.empty) b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Applied before the body is added, because Bullet gives a dynamic body the world's
        // gravity on adding it unless the flag set here forbids that.
        applyParams(b);
        int group = b.kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
        world.addRigidBody(b.body.get(), group, btBroadphaseProxy::AllFilter);
        world.entered(b.body.get());
        b.inWorld = true;
        if (!b.kinematic) {
            b.body->setLinearVelocity(vel);
            b.body->setAngularVelocity(ang);
        }
        // Small fast bodies (bullets) sweep against what they would tunnel through.
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 ext = mx - mn;
        float extent = float(std::min({ext.x(), ext.y(), ext.z()}));
        if (!b.kinematic && shape != &b.empty && extent > 0) {
            // For a body 0.2 wide, sweeping starts once a step moves it more than 0.1, with a
            // sphere of radius 0.08, a little narrower than the body itself.
            b.body->setCcdMotionThreshold(extent * 0.5f);
            b.body->setCcdSweptSphereRadius(extent * 0.4f);
        }
        b.version = rb.transform().version();
    }

    void applyParams(BodyRec& b) {
        btRigidBody& body = *b.body;
        // Bullet keeps (1 - damping) of the velocity per second, so drag 1 becomes damping 0.5 and
        // leaves half after a second, and drag 3 becomes 0.75. Negative drag counts as 0.
        body.setDamping(std::clamp(1.0f - 1.0f / (1.0f + std::max(0.0f, b.drag)), 0.0f, 1.0f),
                        std::clamp(1.0f - 1.0f / (1.0f + std::max(0.0f, b.angularDrag)), 0.0f, 1.0f));
        if (b.gravity) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(bt(Physics::gravity()));
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
        body.setAngularFactor(b.freeze ? 0.0f : 1.0f);
    }

    // Reads what changed on the components since the last step.
    void syncBody(BodyRec& b, float dt) {
        Rigidbody& rb = *b.rb;
        // Switching between kinematic and dynamic changes mass, flags and group together, so the
        // body is rebuilt. That takes in the current mass as well, hence the else.
        if (rb.isKinematic != b.kinematic) {
            rebuildBody(b);
        } else if (rb.mass != b.mass && !(rb.mass <= 1e-4f && b.mass == 1e-4f)) {
            // The stored mass has the floor applied, so the condition above treats a field at or
            // below 1e-4 as equal to a stored 1e-4; otherwise a mass of 0 would look changed in
            // each step.
            b.mass = std::max(rb.mass, 1e-4f);
            if (!b.kinematic) {
                btVector3 inertia(1, 1, 1);
                btCollisionShape* s = b.body->getCollisionShape();
                if (s == &b.empty) inertia *= 0.1f * b.mass;
                else s->calculateLocalInertia(b.mass, inertia);
                // Inertia follows the mass. setMassProps() sets the inertia in the body's own
                // frame, and updateInertiaTensor() brings the world-space tensor in line with it.
                b.body->setMassProps(b.mass, inertia);
                b.body->updateInertiaTensor();
            }
        }
        if (rb.drag != b.drag || rb.angularDrag != b.angularDrag || rb.useGravity != b.gravity ||
            rb.freezeRotation != b.freeze) {
            b.drag = rb.drag;
            b.angularDrag = rb.angularDrag;
            b.gravity = rb.useGravity;
            b.freeze = rb.freezeRotation;
            applyParams(b);
        }
        syncBodyPose(b, dt);
        // Gathered forces, with the mass of now.
        btRigidBody& body = *b.body;
        if (!b.kinematic && rb.hasPending_) {
            bool any = false;
            // Tells whether the value is non-zero and notes it in `any`, so that forces of zero do
            // not wake a sleeping body.
            auto nz = [&](const Vec3& v) { bool z = v.sqrLength() > 0; any |= z; return z; };
            // Accelerations and velocity changes become forces and impulses through the mass: an
            // acceleration of 3 on a body of mass 2 is a force of 6.
            if (nz(rb.pendingForce_) || nz(rb.pendingAccel_)) body.applyCentralForce(bt(rb.pendingForce_ + rb.pendingAccel_ * b.mass));
            if (nz(rb.pendingTorque_)) body.applyTorque(bt(rb.pendingTorque_));
            if (nz(rb.pendingImpulse_) || nz(rb.pendingVelChange_))
                body.applyCentralImpulse(bt(rb.pendingImpulse_ + rb.pendingVelChange_ * b.mass));
            if (nz(rb.pendingAngularImpulse_)) body.applyTorqueImpulse(bt(rb.pendingAngularImpulse_));
            // Setting the velocity directly bypasses the angular factor, so it is multiplied in by
            // hand to keep a body with frozen rotation from turning. An acceleration acts for one
            // step, hence the dt.
            if (nz(rb.pendingAngularVelChange_) || nz(rb.pendingAngularAccel_))
                body.setAngularVelocity(body.getAngularVelocity() +
                                        bt(rb.pendingAngularVelChange_ + rb.pendingAngularAccel_ * dt) * body.getAngularFactor());
            if (any) body.activate(true);
        }
        // Cleared for kinematic bodies as well, so that what was gathered meanwhile does not burst
        // out once the body is dynamic.
        if (rb.hasPending_) {
            rb.pendingForce_ = rb.pendingAccel_ = rb.pendingTorque_ = rb.pendingImpulse_ = rb.pendingVelChange_ = {};
            rb.pendingAngularImpulse_ = rb.pendingAngularVelChange_ = rb.pendingAngularAccel_ = {};
            rb.hasPending_ = false;
        }
        // Taken after the impulses and before the world steps, so events report the speed the body
        // came in with.
        if (body.isActive()) b.preVel = body.getLinearVelocity();
    }

    void syncBodyPose(BodyRec& b, float dt) {
        const Transform& t = *b.tr;
        // The step stores the new version with its own write-back, so a difference here means that
        // something else moved the transform.
        if (t.version() == b.version) return;
        btTransform pose = objectPose(t);
        btRigidBody& body = *b.body;
        (void)dt;
        // A kinematic body keeps its last pose as the interpolation pose:
        // the world derives its velocity from the two (it pushes with it).
        body.setWorldTransform(pose);
        if (!b.kinematic) {
            body.setInterpolationWorldTransform(pose);
            // A sleeping body would hang where it was put; awake, it can fall or be pushed.
            body.activate(true);
        }
        // Done at once because queries between steps search the broadphase, and the update in the
        // next step would come too late for them.
        world.updateSingleAabb(&body);
        b.version = t.version();
    }

    // Own objects follow their transforms.
    void syncObjectPose(ColliderRec& r) {
        const Transform& t = *r.tr;
        if (t.version() == r.version) return;
        r.version = t.version();
        if (!r.obj) return;
        r.obj->setWorldTransform(colliderPose(*r.c, r.center));
        world.updateSingleAabb(r.obj.get());
        if (r.obj->getActivationState() == ISLAND_SLEEPING) {
            // Bullet skips pairs in which neither side is awake, so moved scenery is woken for the
            // step. wokenStatics remembers it, to be put back to sleep once its pairs have been
            // checked.
            r.obj->setActivationState(ACTIVE_TAG);
            wokenStatics.push_back(r.obj.get());
        }
    }

    // Before a query: what was moved since the last step or query reaches
    // the world. Queries come in runs with nothing moved between them.
    uint64_t syncedChanges = ~uint64_t(0);
    size_t syncedCount = 0;
    void syncPoses() {
        // With the transforms' change count and the total of records both as they were, the two
        // walks are skipped. syncedChanges starts at its largest value so that the first call goes
        // through.
        if (Transform::changes() == syncedChanges && bodies.size() + cols.size() == syncedCount) return;
        for (BodyRec* b : bodies) syncBodyPose(*b, 0);
        for (ColliderRec* r : cols) syncObjectPose(*r);
        syncedChanges = Transform::changes();
        syncedCount = bodies.size() + cols.size();
    }

    ColliderRec* partOf(const btCollisionObject* o, int index) const {
        auto* p = static_cast<const Proxy*>(o->getUserPointer());
        if (!p) return nullptr;
        // A single collider is tested first because for a mesh the index is a triangle's, not a
        // child's. An index that names no part gives nullptr, which callers take as no hit.
        if (p->col) return p->col;
        if (p->body && index >= 0 && index < int(p->body->parts.size())) return p->body->parts[index];
        return nullptr;
    }

    // A part sleeps with its body, a collider with an object of its own sleeps with that object.
    // One with neither counts as not frozen, so its pairs are free to end.
    static bool frozen(const ColliderRec* r) {
        if (r->part) return !r->body->body->isActive();
        return r->obj && !r->obj->isActive();
    }

    Vec3 sideVelocity(const ColliderRec* r) const {
        // Bullet works out a kinematic body's velocity during the step from its two poses, so that
        // one is read now; a dynamic body's comes from before the solver. Scenery gives zero.
        if (r->body) return vt(r->body->kinematic ? r->body->body->getLinearVelocity() : r->body->preVel);
        if (r->character) return r->character->velocity();
        return {};
    }

    // Undoes what the begin set up: the slot in both records, the index entry and the details. The
    // exit events are built first and the key is taken before the pair is reset, as both need its
    // two records.
    void endPair(uint32_t slot, std::vector<Event>* out) {
        Pair& p = pairs[slot];
        PairDetail& d = details[slot];
        if (out) addEvents(p, d, false, *out);
        for (ColliderRec* r : {p.a, p.b}) {
            auto& v = r->pairs;
            v.erase(std::find(v.begin(), v.end(), slot));
        }
        pairIndex.erase(key(p.a, p.b));
        p = Pair{};
        d.impulse.setZero();
        d.contacts.clear();
        freePairs.push_back(slot);
    }

    // Pairs of `r` not seen this step end, unless both sides still sleep
    // (or stand still) and may go on touching.
    void considerEnds(ColliderRec* r, uint64_t stamp, std::vector<uint32_t>& ends) {
        for (uint32_t slot : r->pairs) {
            Pair& p = pairs[slot];
            // Already seen touching, or met from its other side in this step; listing the slot
            // twice would free it twice.
            if (p.stamp == stamp || p.checked == stamp) continue;
            p.checked = stamp;
            // A removed side, or a change of owner or layer that no longer allows the pair, ends
            // it even while both sides sleep.
            if (!p.a->removed && !p.b->removed && frozen(p.a) && frozen(p.b) && pairAllowed(p.a->proxy, p.b->proxy))
                continue;
            // Noted rather than ended here, since endPair() edits the list this loop is walking.
            ends.push_back(slot);
        }
    }

    void addEvents(const Pair& p, const PairDetail& d, bool enter, std::vector<Event>& out) {
        for (int side = 0; side < 2; ++side) {
            ColliderRec* self = side == 0 ? p.a : p.b;
            ColliderRec* other = side == 0 ? p.b : p.a;
            if (self->removed) continue;  // nothing is called on what has left
            Event e;
            e.kind = p.trigger ? (enter ? Event::TriggerEnter : Event::TriggerExit)
                               : (enter ? Event::CollisionEnter : Event::CollisionExit);
            e.self.setHandle(self->handle);
            e.other.setHandle(other->handle);
            if (self->body) e.selfBody = self->body->rb;
            if (other->body) e.otherBody = other->body->rb;
            if (!p.trigger) {
                // Stored as the impulse on a, so b gets the opposite. An exit event carries the
                // impulse and contacts gathered at the begin, as later steps do not refresh them.
                e.impulse = vt(side == 0 ? d.impulse : -d.impulse);
                // For a resting floor hit by a crate moving at (0, -3, 0), the floor's event says
                // (0, -3, 0) and the crate's says (0, 3, 0).
                e.relativeVelocity = sideVelocity(other) - sideVelocity(self);
                e.contacts = d.contacts;
                if (side == 1)
                    for (auto& c : e.contacts) c.normal = -c.normal;
            }
            out.push_back(std::move(e));
        }
    }

    // Walks Bullet's contact manifolds, stamps the pairs that touch in this step and opens a pair
    // for each new couple. considerEnds() goes by the missing stamps, so this has to run first.
    void gatherContacts(uint64_t stamp, bool report) {
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int np = m->getNumContacts();
            if (np == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            if (!o0->isActive() && !o1->isActive()) continue;  // both asleep or static: unchanged
            // Bullet keeps contact points while the surfaces are still slightly apart, so having
            // points is not enough: one has to be within kTouchDistance or have taken an impulse
            // in this step.
            int touching = -1;
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                if (pt.getDistance() <= kTouchDistance || pt.getAppliedImpulse() > 0) { touching = j; break; }
            }
            if (touching < 0) continue;
            // A manifold remembers its pair (slot + 1, serial) in its two
            // spare ids, which the world sets to 0 for every new manifold.
            if (m->m_companionIdA > 0) {
                Pair& known = pairs[size_t(m->m_companionIdA - 1)];
                // A live slot with the same serial is the pair this manifold was matched to, so
                // the look-ups below are skipped. Fresh pairs go on, since several manifolds may
                // add to one begin.
                if (known.a && known.serial == m->m_companionIdB && !known.fresh) {
                    known.stamp = stamp;
                    continue;
                }
            }
            const btManifoldPoint& first = m->getContactPoint(touching);
            ColliderRec* c0 = partOf(o0, first.m_index0);
            ColliderRec* c1 = partOf(o1, first.m_index1);
            if (!c0 || !c1 || c0 == c1 || c0->removed || c1->removed) continue;
            if (!layersMeet(c0->proxy, c1->proxy)) continue;  // parts of a body on layers that do not meet
            uint64_t k = key(c0, c1);
            Pair* p;
            if (uint32_t* slot = pairIndex.find(k)) {
                p = &pairs[*slot];
                m->m_companionIdA = int(*slot) + 1;
                m->m_companionIdB = p->serial;
                if (p->stamp == stamp && !p->fresh) continue;
                p->stamp = stamp;
                if (!p->fresh) continue;  // touching already: nothing to gather
            } else {
                uint32_t s2;
                if (!freePairs.empty()) {
                    s2 = freePairs.back();
                    freePairs.pop_back();
                } else {
                    s2 = uint32_t(pairs.size());
                    pairs.emplace_back();
                    // A manifold holds at most four points: the slot's one
                    // allocation for its begin's contacts, kept while it is reused.
                    details.emplace_back().contacts.reserve(4);
                }
                p = &pairs[s2];
                p->a = c0->id < c1->id ? c0 : c1;
                p->b = c0->id < c1->id ? c1 : c0;
                p->trigger = c0->trigger || c1->trigger;
                p->fresh = true;
                p->stamp = stamp;
                p->serial = nextSerial++;
                // Stored one higher so that 0 keeps meaning that no pair is remembered: slot 0 is
                // kept as 1.
                m->m_companionIdA = int(s2) + 1;
                m->m_companionIdB = p->serial;
                details[s2].impulse.setZero();
                details[s2].contacts.clear();
                c0->pairs.push_back(s2);
                c1->pairs.push_back(s2);
                pairIndex.insert(k, s2);
                freshPairs.push_back(s2);
            }
            if (!report || p->trigger) continue;
            // Normal on B points from B to A; impulses push A along it.
            PairDetail& d = details[size_t(p - pairs.data())];
            bool aIs0 = p->a == c0;
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                // The pair's a may be either body of the manifold; when it is the second one, the
                // normal is turned so that it points toward a.
                btVector3 nA = aIs0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                btVector3 imp = nA * pt.getAppliedImpulse();
                // The two friction impulses act along the surface and are added, with the same
                // change of sign, to the push along the normal.
                imp += (aIs0 ? 1 : -1) * (pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 +
                                          pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2);
                d.impulse += imp;
                // Nearby points are listed too, up to 0.02: a box landing with one corner at 0.004
                // and another at 0.015 reports both, but not one at 0.03.
                if (p->fresh && pt.getDistance() <= kTouchDistance * 4)
                    d.contacts.push_back({vt(aIs0 ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB()), vt(nA),
                                           float(pt.getDistance())});
            }
        }
    }
};

// ---------------------------------------------------------------------------
PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) {}

PhysicsSystem::~PhysicsSystem() {
    // Components outlive nothing here (the engine tears objects down first),
    // but leave no dangling links behind either way.
    for (ColliderRec* r : impl_->cols) {
        // Detaching a part rebuilds its body from the parts left, which needs the body's record
        // and component, so the colliders go before the bodies.
        impl_->detach(*r);
        r->c->native_ = nullptr;
    }
    for (BodyRec* b : impl_->bodies) {
        if (b->inWorld) impl_->world.removeRigidBody(b->body.get());
        b->rb->native_ = nullptr;
    }
}

PhysicsSystem* PhysicsSystem::get() { return Engine::exists() ? Engine::current().system<PhysicsSystem>() : nullptr; }

size_t PhysicsSystem::boundsPairCount() const {
    return size_t(impl_->broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}

size_t PhysicsSystem::worldObjectCount() const { return size_t(impl_->world.getNumCollisionObjects()); }

// Slots in use: the vector does not shrink when pairs end, their slots go to freePairs.
size_t PhysicsSystem::contactPairCount() const { return impl_->pairs.size() - impl_->freePairs.size(); }

void PhysicsSystem::addCollider(Collider* c) {
    // A second registration, or one of a destroyed component, does nothing.
    if (c->native_ || c->isDestroyed()) return;
    ColliderRec* r = impl_->colPool.make();
    r->c = c;
    r->handle = c->handle();
    r->tr = &c->transform();
    // Ids rise in the order of registration and are not handed back, which gives overlapSphere()
    // its order and tells pairs apart.
    r->id = impl_->nextId++;
    c->native_ = r;
    impl_->cols.push_back(r);
    impl_->attach(*r);
}

void PhysicsSystem::removeCollider(Collider* c) {
    ColliderRec* r = impl_->rec(c);
    if (!r) return;
    impl_->detach(*r);
    // The component may be gone before the pairs end, so from here on the record is told by
    // `removed` and its collider reached by handle, not through c.
    r->removed = true;
    c->native_ = nullptr;
    auto& v = impl_->cols;
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
    // Its pairs end at the next step; the record stays until then.
    if (!r->pairs.empty()) {
        // The record has left cols and its body's lists, so recheck is what leads the next step to
        // its pairs.
        impl_->recheck.push_back(r);
        impl_->departed.push_back(r);
    } else {
        impl_->colPool.destroy(r);
    }
}

void PhysicsSystem::colliderChanged(Collider* c) {
    if (ColliderRec* r = impl_->rec(c)) impl_->reattach(*r);
}

void PhysicsSystem::addBody(Rigidbody* rb) {
    if (rb->native_ || rb->isDestroyed()) return;
    BodyRec* raw = impl_->bodyPool.make();
    raw->rb = rb;
    raw->tr = &rb->transform();
    // Set before the search below, since findOwner() accepts a body only once its native_ is set.
    rb->native_ = raw;
    impl_->bodies.push_back(raw);
    // Colliders at and below the object that now move with this body; the
    // Bullet body is made once, with all of its parts.
    raw->kinematic = rb->isKinematic;
    raw->building = true;
    for (Collider* c : rb->gameObject().getComponentsInChildren<Collider>(true))
        if (ColliderRec* r = impl_->rec(c)) {
            BodyRec* owner;
            CharacterController* cc;
            impl_->findOwner(*c, owner, cc);
            // Colliders below a nearer body or character keep that owner. Parts taken from a body
            // further up are detached there, which rebuilds that body without them.
            if (owner == raw && r->body != raw) impl_->reattach(*r);
        }
    raw->building = false;
    // Runs even with no parts: a body without colliders still falls and answers to forces, with
    // the empty shape.
    impl_->rebuildBody(*raw);
}

void PhysicsSystem::removeBody(Rigidbody* rb) {
    BodyRec* b = impl_->rec(rb);
    if (!b) return;
    // Cleared first, so that the attach() calls below pass over this body and find the next owner
    // up, or none.
    rb->native_ = nullptr;
    auto& v = impl_->bodies;
    v.erase(std::remove(v.begin(), v.end(), b), v.end());
    if (b->inWorld) impl_->world.removeRigidBody(b->body.get());
    b->inWorld = false;
    // The lists are copied and the links cut by hand, because detach() would rebuild the departing
    // body once per part.
    std::vector<ColliderRec*> moved = b->parts;
    moved.insert(moved.end(), b->followers.begin(), b->followers.end());
    for (ColliderRec* r : moved) {
        if (r->obj) {
            impl_->world.removeCollisionObject(r->obj.get());
            r->obj.reset();
        }
        r->body = nullptr;
        r->part = false;
    }
    b->parts.clear();
    b->followers.clear();
    // Static again where the body stands now.
    for (ColliderRec* r : moved) impl_->attach(*r);
    // Comes after the colliders have let go of the record, as the pool may hand out its slot again
    // at once.
    impl_->bodyPool.destroy(b);
}

Rigidbody* PhysicsSystem::attachedBody(const Collider* c) const {
    ColliderRec* r = impl_->rec(c);
    return r && r->body ? r->body->rb : nullptr;
}

void PhysicsSystem::colliderBounds(const Collider* c, Vec3& min, Vec3& max) const {
    ColliderRec* r = impl_->rec(c);
    if (!r || !r->shape) return;
    btVector3 mn, mx;
    // A part stands where the simulation has its body, which can differ from a transform moved
    // since; other colliders are placed from their transform.
    btTransform pose = r->part ? r->body->body->getWorldTransform() * r->local : Impl::colliderPose(*c, r->center);
    r->shape->getAabb(pose, mn, mx);
    min = vt(mn);
    max = vt(mx);
}

Vec3 PhysicsSystem::closestPoint(const Collider* c, const Vec3& p) const {
    ColliderRec* r = impl_->rec(c);
    if (!r || !r->shape) return p;
    btTransform pose = r->part ? r->body->body->getWorldTransform() * r->local : Impl::colliderPose(*c, r->center);
    // Bullet measures the distance from a tiny sphere at p to the shape. Both objects are
    // temporaries outside the world, so nothing else takes part.
    btSphereShape probe(1e-3f);
    btCollisionObject a, b;
    a.setCollisionShape(&probe);
    a.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(p)));
    b.setCollisionShape(r->shape.get());
    b.setWorldTransform(pose);
    struct CB : btCollisionWorld::ContactResultCallback {
        btVector3 best;
        float dist = 1e30f;
        bool inside = false;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            (void)w0;
            // A negative distance means that the sphere of radius 0.001 reaches into the shape, so
            // a point less than 0.001 outside it counts as inside as well.
            if (cp.getDistance() < 0) inside = true;
            if (cp.getDistance() < dist) { dist = cp.getDistance(); best = cp.getPositionWorldOnB(); }
            return 0;
        }
    } cb;
    // Widened from Bullet's default of 0, which asks for touching shapes and would miss one at a
    // distance.
    cb.m_closestDistanceThreshold = 1e6f;
    impl_->world.contactPairTest(&a, &b, cb);
    if (cb.inside || cb.dist > 1e29f) return cb.inside ? p : p;
    return vt(cb.best);
}

Vec3 PhysicsSystem::bodyVelocity(const Rigidbody* rb) const {
    BodyRec* b = impl_->rec(rb);
    return b ? vt(b->body->getLinearVelocity()) : Vec3{};
}
void PhysicsSystem::setBodyVelocity(Rigidbody* rb, const Vec3& v) {
    if (BodyRec* b = impl_->rec(rb)) {
        b->body->setLinearVelocity(bt(v));
        // A zero velocity leaves a sleeping body asleep; any other has to wake it to have an
        // effect.
        if (v.sqrLength() > 0) b->body->activate(true);
    }
}
Vec3 PhysicsSystem::bodyAngularVelocity(const Rigidbody* rb) const {
    BodyRec* b = impl_->rec(rb);
    return b ? vt(b->body->getAngularVelocity()) : Vec3{};
}
void PhysicsSystem::setBodyAngularVelocity(Rigidbody* rb, const Vec3& w) {
    if (BodyRec* b = impl_->rec(rb)) {
        // The angular factor is 0 for a body with frozen rotation, so it cannot be set spinning.
        b->body->setAngularVelocity(bt(w) * b->body->getAngularFactor());
        if (w.sqrLength() > 0) b->body->activate(true);
    }
}
bool PhysicsSystem::bodyPose(const Rigidbody* rb, Vec3& p, Quat& q) const {
    BodyRec* b = impl_->rec(rb);
    if (!b) return false;
    // This is the simulated pose; a transform moved since then reaches the body at the next sync.
    p = vt(b->body->getWorldTransform().getOrigin());
    q = vt(b->body->getWorldTransform().getRotation());
    return true;
}
bool PhysicsSystem::bodySleeping(const Rigidbody* rb) const {
    BodyRec* b = impl_->rec(rb);
    return b && !b->body->isActive();
}
void PhysicsSystem::setBodySleeping(Rigidbody* rb, bool sleeping) {
    BodyRec* b = impl_->rec(rb);
    if (!b || b->kinematic) return;
    if (sleeping) {
        // Without this the old velocities would come back when the body wakes.
        b->body->setLinearVelocity({0, 0, 0});
        b->body->setAngularVelocity({0, 0, 0});
        b->body->setActivationState(ISLAND_SLEEPING);
        // updateAabbs() passes over sleepers, so the bounds after the body's last move need this
        // one update.
        impl_->world.entered(b->body.get());
    } else {
        b->body->activate(true);
    }
}

btDiscreteDynamicsWorld& PhysicsSystem::nativeWorld() { return impl_->world; }

btRigidBody* PhysicsSystem::nativeBody(const Rigidbody* rb) const {
    BodyRec* b = rb ? impl_->rec(rb) : nullptr;
    return b && b->inWorld ? b->body.get() : nullptr;
}

void PhysicsSystem::addParticles(ParticleSystem* p) {
    if (std::find(impl_->particles.begin(), impl_->particles.end(), p) == impl_->particles.end())
        impl_->particles.push_back(p);
}
const std::vector<ParticleSystem*>& PhysicsSystem::particleSystems() const { return impl_->particles; }
void PhysicsSystem::removeParticles(ParticleSystem* p) {
    auto& v = impl_->particles;
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// ---------------------------------------------------------------------------
void PhysicsSystem::onFixedStep(double dt) {
    Impl& m = *impl_;
    const float fdt = float(dt);
    // The step number is the stamp of the pairs seen in this step, so it goes up before pairs are
    // compared with it.
    ++steps_;
    // Components destroyed during the frame leave the world at once.
    m.activeOwn.clear();
    // No increment after a removal: removeBody() erases the entry and the next one moves into its
    // place.
    for (size_t i = 0; i < m.bodies.size();) {
        if (m.bodies[i]->rb->isDestroyed()) {
            removeBody(m.bodies[i]->rb);
            continue;
        }
        m.syncBody(*m.bodies[i++], fdt);
    }
    for (size_t i = 0; i < m.cols.size();) {
        ColliderRec& r = *m.cols[i];
        if (r.c->isDestroyed()) {
            removeCollider(r.c);
            continue;
        }
        ++i;
        // Catches fields written without the setters. Touching pairs of such a collider are
        // checked through `recheck`, so it can skip activeOwn in this step.
        if (r.c->isTrigger != r.trigger || r.c->center != r.center) {
            m.reattach(r);
            continue;
        }
        m.syncObjectPose(r);
        // Takes in triggers that follow a body, characters, and scenery woken by a move; sleeping
        // scenery is left out.
        if (r.obj && r.obj->getActivationState() != ISLAND_SLEEPING) m.activeOwn.push_back(&r);
    }

    // With 0 sub-steps Bullet runs a single step of exactly fdt, without keeping left-over time or
    // interpolating poses.
    m.world.stepSimulation(fdt, 0, fdt);

    // Dynamic bodies write their poses back.
    m.activeBodies.clear();
    for (BodyRec* b : m.bodies) {
        if (!b->body->isActive()) {
            if (b->wasActive) m.world.entered(b->body.get());  // fell asleep in this step
            b->wasActive = false;
            continue;
        }
        b->wasActive = true;
        m.activeBodies.push_back(b);
        // A kinematic body is led by its transform, so there is nothing to write back.
        if (b->kinematic) continue;
        const btTransform& t = b->body->getWorldTransform();
        b->tr->setPositionAndRotation(vt(t.getOrigin()), vt(t.getRotation()));
        // The write raises the transform's version; storing it keeps syncBodyPose() from taking
        // the simulated move for a teleport.
        b->version = b->tr->version();
    }

    // Contacts: this step's touching pairs against the last step's. Only
    // the pairs of what is awake (or changed) can have ended.
    std::vector<Event>& ev = m.events;
    ev.clear();
    const bool anyAwake =
        contactEvents_ && (!m.recheck.empty() || !m.activeBodies.empty() || !m.activeOwn.empty());
    if (anyAwake) m.gatherContacts(steps_, contactEvents_);
    for (uint32_t slot : m.freshPairs) {
        Pair& p = m.pairs[slot];
        if (!p.a) continue;
        // From the next step on, the ids remembered in the manifold are enough to stamp this pair.
        p.fresh = false;
        if (contactEvents_) m.addEvents(p, m.details[slot], true, ev);
    }
    m.freshPairs.clear();
    if (anyAwake) {
        std::vector<uint32_t>& ends = m.ends;
        ends.clear();
        // A pair can be reached from both sides and through several of these lists; its `checked`
        // stamp lets it be considered once.
        for (BodyRec* b : m.activeBodies) {
            for (ColliderRec* r : b->parts) m.considerEnds(r, steps_, ends);
            for (ColliderRec* r : b->followers) m.considerEnds(r, steps_, ends);
        }
        for (ColliderRec* r : m.activeOwn) m.considerEnds(r, steps_, ends);
        for (ColliderRec* r : m.recheck) m.considerEnds(r, steps_, ends);
        m.recheck.clear();
        // Ends are added after the begins, so within a step the enter events are called before the
        // exit events.
        for (uint32_t slot : ends) m.endPair(slot, contactEvents_ ? &ev : nullptr);
        // Not before the checks above: frozen() would take the moved scenery for still and could
        // keep pairs that it has left.
        for (btCollisionObject* o : m.wokenStatics) o->setActivationState(ISLAND_SLEEPING);
        m.wokenStatics.clear();
        // Departed records are freed once no pair refers to them.
        if (!m.departed.empty()) {
            auto& d = m.departed;
            d.erase(std::remove_if(d.begin(), d.end(),
                                   [&m](ColliderRec* r) {
                                       if (!r->pairs.empty()) return false;
                                       m.colPool.destroy(r);
                                       return true;
                                   }),
                    d.end());
        }
    }

    std::vector<Event> events;
    // Moved out into a local list, so that nothing done in a callback can disturb the list being
    // walked.
    events.swap(ev);
    // Particles move with the world; their hits are reported with the contacts.
    std::vector<std::pair<Ref<ParticleSystem>, std::vector<Ref<GameObject>>>> particleHits;
    {
        // A copy, so that systems added or removed during the loop do not upset it.
        std::vector<ParticleSystem*> ps = m.particles;
        for (ParticleSystem* p : ps) {
            std::vector<Ref<GameObject>> hits;
            p->simulate(fdt, hits);
            if (!hits.empty()) particleHits.push_back({p, std::move(hits)});
        }
    }

    // Callbacks: every target is looked up again before each call, so a
    // callback may destroy, deactivate, add bodies or change colliders.
    auto targets = [](GameObject& go, std::vector<Ref<Behaviour>>& out) {
        for (auto& c : go.components())
            if (auto* b = componentCast<Behaviour>(c.get())) out.push_back(b);
    };
    auto live = [](Behaviour* b) {
        return b && !b->isDestroyed() && !b->gameObject().isDestroyed() && b->isActiveAndEnabled();
    };
    std::vector<Ref<Behaviour>>& to = m.callbackTargets;
    for (Event& e : events) {
        // An event with either collider destroyed by now is dropped, exits included.
        Collider* self = e.self.get();
        Collider* other = e.other.get();
        if (!self || !other) continue;
        to.clear();
        targets(self->gameObject(), to);
        // A collider below its body's object reports to the body's behaviours as well; the test
        // for the same object keeps them from being called twice.
        if (Rigidbody* sb = e.selfBody.get(); sb && &sb->gameObject() != &self->gameObject()) targets(sb->gameObject(), to);
        Collision col;
        bool trigger = e.kind == Event::TriggerEnter || e.kind == Event::TriggerExit;
        if (!trigger) {
            col.collider = other;
            col.gameObject = &other->gameObject();
            col.rigidbody = e.otherBody;
            col.impulse = e.impulse;
            col.relativeVelocity = e.relativeVelocity;
            // An event is used once, so its contacts are moved out; the targets share this one
            // record.
            col.contacts = std::move(e.contacts);
        }
        for (auto& ref : to) {
            Behaviour* b = ref.get();
            // Looked up again because the call before may have destroyed it.
            other = e.other.get();
            if (!live(b) || !other) continue;
            switch (e.kind) {
            case Event::CollisionEnter: b->onCollisionEnter(col); break;
            case Event::CollisionExit: b->onCollisionExit(col); break;
            case Event::TriggerEnter: b->onTriggerEnter(*other); break;
            case Event::TriggerExit: b->onTriggerExit(*other); break;
            }
        }
    }
    // The event list goes back to keep its room for the next step.
    if (m.events.empty()) {
        events.clear();
        m.events.swap(events);
    }
    for (auto& [ps, hits] : particleHits)
        for (auto& h : hits) {
            ParticleSystem* p = ps.get();
            // A callback has destroyed the system, so its remaining hits have nobody to go to.
            if (!p) break;
            to.clear();
            targets(p->gameObject(), to);
            for (auto& ref : to) {
                Behaviour* b = ref.get();
                GameObject* hit = h.get();
                if (live(b) && hit) b->onParticleCollision(*hit);
            }
        }
}

void PhysicsSystem::onSceneUnload() {}

// ---------------------------------------------------------------------------
// Queries.
std::vector<Collider*> PhysicsSystem::overlapSphere(const Vec3& center, float radius) {
    Impl& m = *impl_;
    m.syncPoses();
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    struct CB : btCollisionWorld::ContactResultCallback {
        Impl* m;
        const btCollisionObject* probe;
        std::vector<ColliderRec*> found;
        // Takes the place of Bullet's group and mask test, so triggers and all layers are let in.
        bool needsCollision(btBroadphaseProxy* p) const override {
            return static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer() != nullptr;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override {
            // Bullet also reports points that are close without touching; those beyond 0.0001 do
            // not count as reaching into the sphere.
            if (cp.getDistance() > 1e-4f) return 0;
            // Bullet may swap the two objects, so the probe is looked for instead of assumed to be
            // first; the index on the other side names the part.
            bool firstIsProbe = w0->getCollisionObject() == probe;
            const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
            if (ColliderRec* r = m->partOf(o, firstIsProbe ? i1 : i0)) found.push_back(r);
            return 0;
        }
    } cb;
    cb.m = &m;
    cb.probe = &probe;
    m.world.contactTest(&probe, cb);
    // Several contact points can name one collider. Sorting by id puts repeats side by side for
    // unique() and gives the order of registration.
    std::sort(cb.found.begin(), cb.found.end(), [](auto* a, auto* b) { return a->id < b->id; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    std::vector<Collider*> out;
    for (ColliderRec* r : cb.found)
        if (!r->removed) out.push_back(r->c);
    return out;
}

void PhysicsSystem::syncTransforms() { impl_->syncPoses(); }

std::vector<RaycastHit> PhysicsSystem::raycast(const Vec3& origin, const Vec3& dir, float maxDist, bool hitTriggers,
                                               bool all, const Rigidbody* ignore, bool staticOnly) {
    Impl& m = *impl_;
    if (!staticOnly) m.syncPoses();
    std::vector<RaycastHit> out;
    Vec3 d = dir.normalized();
    if (d.sqrLength() == 0 || !(maxDist > 0)) return out;
    // An infinite distance times a zero component of the direction would be NaN, so the length is
    // capped at a million units.
    maxDist = std::min(maxDist, 1e6f);
    btVector3 from = bt(origin), to = bt(origin + d * maxDist);
    struct CB : btCollisionWorld::RayResultCallback {
        Impl* m;
        bool triggers, all;
        const Rigidbody* ignore;
        bool staticOnly;
        std::vector<std::pair<float, RaycastHit>> hits;
        btVector3 from, to;
        bool needsCollision(btBroadphaseProxy* p) const override {
            auto* px = static_cast<Proxy*>(static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer());
            if (!px || (ignore && px->body && px->body->rb == ignore)) return false;
            if (staticOnly && (px->body || px->character)) return false;
            return triggers || !px->trigger || (px->body && !px->col);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            // For a compound Bullet puts the child's index in m_triangleIndex, which is what
            // partOf() expects; -1 stands for none.
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ColliderRec* rec = m->partOf(r.m_collisionObject, child);
            // Returning the fraction unchanged drops this hit and lets the ray go on with the
            // length it had.
            if (!rec || rec->removed || (!triggers && rec->trigger)) return m_closestHitFraction;
            btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            RaycastHit h;
            h.point = vt(from.lerp(to, r.m_hitFraction));
            h.normal = vt(n.normalized());
            h.collider = rec->c;
            h.rigidbody = rec->body ? rec->body->rb : nullptr;
            h.transform = &rec->c->transform();
            hits.push_back({float(r.m_hitFraction), h});
            m_collisionObject = r.m_collisionObject;
            // Shortens the ray to this hit, so later objects count only if they are nearer. With
            // `all` the fraction is left alone and hits further along still come in.
            if (!all) m_closestHitFraction = r.m_hitFraction;
            return m_closestHitFraction;
        }
    } cb;
    cb.m = &m;
    cb.triggers = hitTriggers;
    cb.all = all;
    cb.ignore = ignore;
    cb.staticOnly = staticOnly;
    cb.from = from;
    cb.to = to;
    m.world.rayTest(from, to, cb);
    std::stable_sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [f, h] : cb.hits) {
        // The fraction is of the capped length: 0.25 of 40 units is 10.
        h.distance = f * maxDist;
        out.push_back(h);
        if (!all) break;
    }
    return out;
}

bool PhysicsSystem::particleSegment(const Vec3& a, const Vec3& b, const GameObject* ignore, RaycastHit& hit) {
    Vec3 d = b - a;
    float len = d.length();
    if (len < 1e-6f) return false;
    // Asks for all hits rather than the nearest, since the nearest may belong to the ignored
    // object and something else may lie behind it.
    for (const RaycastHit& h : raycast(a, d, len, false, true)) {
        const Transform* t = &h.collider->transform();
        bool own = false;
        // A collider on the ignored object or anywhere below it counts as its own; without
        // `ignore` none does.
        for (; t && ignore; t = t->parent())
            if (&t->gameObject() == ignore) { own = true; break; }
        if (own) continue;
        hit = h;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Character controller.
int PhysicsSystem::moveCharacter(CharacterController* cc, const Vec3& displacement, bool& grounded) {
    // Slides a copy of the capsule through the world with convex sweeps and sets the transform
    // once at the end. The order is the rise with the step-up, the sideways slides, then the drop
    // to the ground. If the step-up ends on ground too steep or on none, the whole move is tried
    // again without it.
    Impl& m = *impl_;
    grounded = false;
    ColliderRec* self = m.rec(cc);
    Transform& t = cc->transform();
    float radius = std::max(0.01f, cc->radius);
    float height = std::max(cc->height, 2 * radius);
    // The gap kept to surfaces, so that the next sweep does not start in contact; at most half the
    // radius.
    float skin = std::clamp(cc->skinWidth, 0.001f, radius * 0.5f);
    btCapsuleShape capsule(radius, height - 2 * radius);
    capsule.setMargin(0.0f);
    Vec3 p = t.position() + cc->center;
    const Vec3 start = p;

    struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
        CharacterController* cc;
        const ColliderRec* self = nullptr;
        btVector3 dir;
        Sweep(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            auto* px = static_cast<Proxy*>(static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer());
            if (!px || px->trigger || px->character == cc) return false;
            return !self || layersMeet(self->proxy, *px);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // Surfaces the capsule moves along or away from are ignored; otherwise the floor it
            // rests on, or the wall it leaves, could stop it at fraction 0.
            if (n.dot(dir) > -1e-4f) return m_closestHitFraction;  // moving away from it
            r.m_hitNormalLocal = n;
            return ClosestConvexResultCallback::addSingleResult(r, true);
        }
    };
    // Returns the share of delta that is free, 1 when nothing is in the way; `normal` is written
    // on a hit alone.
    auto sweep = [&](const Vec3& from, const Vec3& delta, Vec3& normal) -> float {
        if (delta.sqrLength() < 1e-12f) return 1.0f;
        btTransform a(btQuaternion::getIdentity(), bt(from)), b(btQuaternion::getIdentity(), bt(from + delta));
        Sweep cb(a.getOrigin(), b.getOrigin());
        cb.cc = cc;
        cb.self = self;
        cb.dir = bt(delta.normalized());
        m.world.convexSweepTest(&capsule, a, b, cb, 0.0f);
        if (!cb.hasHit()) return 1.0f;
        normal = vt(cb.m_hitNormalWorld.normalized());
        return float(cb.m_closestHitFraction);
    };
    // Moves along delta up to what it hits (keeping the skin); returns whether it hit.
    auto stepAlong = [&](const Vec3& delta, Vec3& normal) -> bool {
        float len = delta.length();
        if (len < 1e-7f) return false;
        Vec3 dirn = delta / len;
        // The sweep looks one skin further than the move. With a length of 1, a skin of 0.02 and a
        // hit halfway along the 1.02, the capsule goes 0.51 - 0.02 = 0.49. A hit nearer than the
        // skin gives 0, not a push backwards.
        float f = sweep(p, dirn * (len + skin), normal);
        if (f >= 1.0f) { p += delta; return false; }
        float go = std::max(0.0f, f * (len + skin) - skin);
        p += dirn * std::min(go, len);
        return true;
    };

    m.syncPoses();
    // A surface is ground when its normal's y is at least the cosine of the limit, 0.707 for 45
    // degrees; the small slack lets a slope of exactly the limit count.
    const float minGroundY = std::cos(cc->slopeLimit * kDeg2Rad) - 1e-4f;
    const Vec3 horiz{displacement.x, 0, displacement.z};
    const float vert = displacement.y;
    // One try; with a step-up first when moving sideways. A step-up that
    // lands on ground too steep to stand on is undone (tried again without).
    auto attempt = [&](float up, bool& steep) {
        p = start;
        steep = false;
        int flags = 0;
        Vec3 n;
        if (vert > 0 || up > 0) {
            float before = p.y;
            if (stepAlong({0, std::max(vert, 0.0f) + up, 0}, n)) flags |= CharacterController::Above;
            // A ceiling may cut the rise short, so only the step-up really gained is kept for the
            // drop to take back: without vertical movement, a step of 0.3 stopped after 0.1 leaves
            // 0.1.
            up = std::min(up, std::max(0.0f, p.y - before - std::max(vert, 0.0f)));
        }
        Vec3 rem = horiz;
        // Each turn goes up to an obstacle and then slides what is left along it; four turns bound
        // the work in corners.
        for (int it = 0; it < 4 && rem.sqrLength() > 1e-10f; ++it) {
            Vec3 before = p;
            if (!stepAlong(rem, n)) break;
            flags |= CharacterController::Sides;
            rem -= p - before;
            // Steep faces are walls: slide along them horizontally.
            if (n.y < minGroundY) { n.y = 0; n = n.normalized(); }
            rem = Vec3::projectOnPlane(rem, n);
            rem.y = 0;
        }
        // Takes back the step-up and adds the downward part of the displacement.
        float drop = up + std::max(0.0f, -vert);
        // Reaches two skins deeper than the drop, so that a character that is not moving down
        // still finds the ground it stands on.
        float probe = drop + 2 * skin;
        bool ground = false;
        float f = sweep(p, {0, -(probe + skin), 0}, n);
        if (f < 1.0f) {
            // With no drop and a skin of 0.02 the sweep is 0.06 long; ground 0.02 below is hit at
            // a third of it, which gives a distance of 0.
            float dist = std::max(0.0f, f * (probe + skin) - skin);
            p.y -= std::min(dist, drop);
            if (dist <= drop + 2 * skin) {
                flags |= CharacterController::Below;
                // Below is set for whatever stopped the fall; `ground` also needs the slope to be
                // within the limit.
                ground = n.y >= minGroundY;
                steep = !ground;
            }
        } else {
            p.y -= drop;
        }
        // Ending higher than the start with no ground underneath means that the step-up led to
        // nothing that can be stood on.
        if (up > 0 && p.y > start.y + 1e-4f && !ground) steep = true;
        return std::pair<int, bool>{flags, ground};
    };
    bool steep = false;
    float up = horiz.sqrLength() > 1e-10f ? std::max(0.0f, cc->stepOffset) : 0.0f;
    auto [flags, onGround] = attempt(up, steep);
    if (steep && up > 0) std::tie(flags, onGround) = attempt(0.0f, steep);
    grounded = onGround;
    t.setPosition(p - cc->center);
    float dt = Time::deltaTime();
    (void)dt;
    // Puts the controller's own object in place at once and takes the version, so that queries in
    // the same frame see it and the next sync has nothing left to do.
    if (self && self->obj) {
        self->obj->setWorldTransform(Impl::colliderPose(*cc, self->center));
        m.world.updateSingleAabb(self->obj.get());
        self->version = t.version();
    }
    (void)start;
    return flags;
}

// ---------------------------------------------------------------------------
void PhysicsSystem::staticGeometry(const std::function<void(const Collider&, const TriangleMesh&)>& fn) {
    for (ColliderRec* r : impl_->cols) {
        // Takes solid scenery alone: no owner, not a trigger, and with a shape. The mesh handed
        // over is in world space and lives for the duration of the call.
        if (r->body || r->character || r->trigger || !r->shape) continue;
        TriangleMesh mesh;
        const ShapeDesc& d = r->desc;
        Vec3 s = r->c->transform().lossyScale();
        Vec3 localScale{1, 1, 1};
        if (d.kind == ShapeDesc::Kind::Mesh) {
            if (!proceduralMesh(d.mesh, mesh)) continue;
            localScale = s;
        } else {
            // Boxes exactly, round shapes by their bounding box.
            proceduralMesh("box", mesh);
            if (d.kind == ShapeDesc::Kind::Box) localScale = Vec3::scale(d.size, s);
            else {
                btVector3 mn, mx;
                // Measured in the shape's own frame and turned with the pose afterwards, so the
                // box fits the round shape rather than the world's axes.
                r->shape->getAabb(btTransform::getIdentity(), mn, mx);
                localScale = vt(mx - mn);
            }
        }
        btTransform pose = Impl::colliderPose(*r->c, r->center);
        // The pose carries no scale, so the scale is applied to the vertices first.
        for (Vec3& v : mesh.vertices) v = vt(pose * bt(Vec3::scale(v, localScale)));
        fn(*r->c, mesh);
    }
}

}  // namespace engine
