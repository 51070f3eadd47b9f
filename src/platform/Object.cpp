/*
 * Keeps each transform's local pose as the stored truth and derives world poses from it through
 * the parent chain. Setters change the local values and mark the subtree stale; the world matrix
 * is rebuilt only when next read. World-space setters first convert their argument into the
 * parent's space. Activation, reparenting, timers and coroutines are handed to the object store or
 * scheduler of the current Engine, so those calls need a running one.
 */
#include "platform/Object.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Reflection.h"

namespace engine {

CastMemoEntry* newCastMemo() {
    // Rare (once per wanted type and thread), so a lock is cheap here.
    // Never freed: a cast made while the process ends still finds its memo.
    static std::mutex lock;
    static auto* memos = new std::vector<std::unique_ptr<CastMemoEntry[]>>;
    std::lock_guard<std::mutex> hold(lock);
    // Growing the vector moves only the unique_ptrs, not the arrays, so pointers handed out
    // earlier stay valid. The entries start with a null type, which the cast code reads as a free
    // slot.
    memos->push_back(std::make_unique<CastMemoEntry[]>(kCastMemoSlots));
    return memos->back().get();
}

// Needs an attached component: object_ is still null while the component is being constructed.
Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::className() const { return classInfo().name; }

// ---------------------------------------------------------------------------
void Transform::markDirty() {
    // Counted before the early return, so a second move shows in version() and changes() even if
    // the matrix was not read in between.
    ++version_;
    ++changes_;
    if (dirty_) return;  // a dirty transform has only dirty descendants
    dirty_ = true;
    for (Transform* c : children_) c->markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (dirty_) {
        Mat4 local = Mat4::trs(localPos_, localRot_, localScale_);
        // Reading the parent through localToWorld() cleans every ancestor first. A clean transform
        // therefore never sits below a dirty one, which the early return in markDirty() relies on.
        world_ = parent_ ? parent_->localToWorld() * local : local;
        dirty_ = false;
    }
    return world_;
}

void Transform::setLocalPosition(const Vec3& p) { localPos_ = p; markDirty(); }
// Normalising here keeps repeated rotate() calls from drifting away from unit length.
void Transform::setLocalRotation(const Quat& q) { localRot_ = q.normalized(); markDirty(); }
void Transform::setLocalScale(const Vec3& s) { localScale_ = s; markDirty(); }

Vec3 Transform::position() const {
    const Mat4& m = localToWorld();
    // The translation of the world matrix is in m[3].
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

Quat Transform::rotation() const {
    Quat q = localRot_;
    // Each ancestor multiplies from the left, giving root * ... * parent * local. Scale plays no
    // part.
    for (Transform* p = parent_; p; p = p->parent_) q = p->localRot_ * q;
    return q;
}

// Multiplies scales per axis and ignores rotations between levels: (2,1,1) above (3,1,1) gives
// (6,1,1), even if the child is turned.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = Vec3::scale(s, p->localScale_);
    return s;
}

void Transform::setPosition(const Vec3& p) {
    if (parent_) localPos_ = parent_->worldToLocal().multiplyPoint3x4(p);
    else localPos_ = p;
    markDirty();
}

void Transform::setRotation(const Quat& q) {
    // Solves parent * local = q for local, so that rotation() then yields q.
    if (parent_) localRot_ = (parent_->rotation().inverse() * q).normalized();
    else localRot_ = q.normalized();
    markDirty();
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
    setPosition(p);
    setRotation(q);
}

void Transform::translate(const Vec3& d, Space space) {
    // The offset is turned by the world rotation but not scaled, so d is in world units along the
    // object's own axes.
    if (space == Space::Self) setPosition(position() + rotation() * d);
    else setPosition(position() + d);
}

void Transform::rotate(const Vec3& eulerDeg, Space space) {
    Quat r = Quat::euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes; on the left, about the world's.
    if (space == Space::Self) setLocalRotation(localRot_ * r);
    else setRotation(r * rotation());
}

void Transform::rotate(const Vec3& axis, float degrees, Space space) {
    Quat r = Quat::angleAxis(degrees, axis);
    if (space == Space::Self) setLocalRotation(localRot_ * r);
    else setRotation(r * rotation());
}

void Transform::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 d = target - position();
    // Closer than 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (d.sqrLength() < 1e-12f) return;
    setRotation(Quat::lookRotation(d, up));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    Engine::current().objects().setParent(this, parent, worldPositionStays);
}

void Transform::detachChildren() {
    // Loops over a copy because reparenting changes children_.
    auto kids = children_;
    for (Transform* c : kids) c->setParent(nullptr, true);
}

Transform* Transform::child(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(i)];
}

Transform* Transform::find(std::string_view name) const {
    size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject().isDestroyed() || c->gameObject().name() != head) continue;
        if (slash == std::string_view::npos) return c;
        // For "a/b/c" the head is "a" and the recursion looks for "b/c". If this "a" lacks that
        // path, the loop goes on to the next child of the same name.
        if (Transform* t = c->find(name.substr(slash + 1))) return t;
    }
    return nullptr;
}

// A root yields 0, whatever its place among the roots.
int Transform::siblingIndex() const {
    if (!parent_) return 0;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i] == this) return static_cast<int>(i);
    return 0;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Counts a transform as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

VT_REGISTER_AS(Transform, Transform, "Transform", 0) {}
const ClassInfo& Transform::classInfo() const { return staticClass(); }

// ---------------------------------------------------------------------------
void Behaviour::setEnabled(bool on) { Engine::current().objects().setBehaviourEnabled(this, on); }
bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject().activeInHierarchy(); }

void Behaviour::invoke(std::string_view method, float delay) { Engine::current().scheduler().addInvoke(this, method, delay, 0); }
void Behaviour::invokeRepeating(std::string_view method, float delay, float rate) {
    // A rate of 0 is what invoke() passes for a single call, so it cannot also mean repeating.
    if (rate <= 0) {
        Log::error("invokeRepeating of '" + std::string(method) + "' needs a rate above 0");
        return;
    }
    Engine::current().scheduler().addInvoke(this, method, delay, rate);
}
void Behaviour::cancelInvoke() { Engine::current().scheduler().cancelInvokes(this, {}, true); }
void Behaviour::cancelInvoke(std::string_view method) { Engine::current().scheduler().cancelInvokes(this, method, false); }
bool Behaviour::isInvoking() const { return Engine::current().scheduler().isInvoking(this, {}, true); }
bool Behaviour::isInvoking(std::string_view method) const { return Engine::current().scheduler().isInvoking(this, method, false); }
bool Behaviour::callMethod(std::string_view method) { return callMethodByName(*this, method, Arg::none()); }
bool Behaviour::callMethod(std::string_view method, const Arg& arg) { return callMethodByName(*this, method, arg); }
uint64_t Behaviour::startCoroutine(Task task) { return Engine::current().scheduler().startCoroutine(this, std::move(task)); }
void Behaviour::stopCoroutine(uint64_t id) { Engine::current().scheduler().stopCoroutine(id); }
void Behaviour::stopAllCoroutines() { Engine::current().scheduler().stopAllCoroutines(this); }

// ---------------------------------------------------------------------------
void GameObject::setActive(bool on) {
    // Compares the object's own flag, not its state in the hierarchy, which also depends on its
    // ancestors.
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    Engine::current().objects().refreshActive(this);
}

void GameObject::attach(std::unique_ptr<Component> c) { Engine::current().objects().attachComponent(this, std::move(c), true); }

Component* GameObject::addComponent(const std::string& className) {
    const ClassInfo* ci = ClassRegistry::find(className);
    if (!ci || !ci->create) {
        Log::error("cannot add unknown component '" + className + "' to '" + name_ + "'");
        return nullptr;
    }
    auto c = ci->create();
    // Taken before the move empties c. Attaching runs the lifecycle, so awake() may already have
    // run when the caller gets the pointer.
    Component* raw = c.get();
    attach(std::move(c));
    return raw;
}

}  // namespace engine
