/*
 * Keeps the enabled cameras in a list held by the engine, picks the one to draw with and converts
 * between world, clip and screen space. main() and current() share pickCamera(), which reads the
 * list that onEnable() and onDisable() maintain. The two point conversions use the same focal
 * factor and aspect, so one undoes the other for points clearly in front of the camera.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"

namespace engine {

VT_REGISTER(Camera, 0) {
    c.field("fieldOfView", &Camera::fieldOfView);
    c.field("nearClipPlane", &Camera::nearClipPlane);
    c.field("farClipPlane", &Camera::farClipPlane);
    c.field("backgroundColor", &Camera::backgroundColor);
    c.field("fogStart", &Camera::fogStart);
    c.field("depth", &Camera::depth);
}

namespace {
// The live cameras of one engine, in the order they were enabled.
class CameraRegistry : public System {
public:
    std::vector<Camera*> cameras;
};
}  // namespace
VT_SYSTEM(CameraRegistry, -1000);

static CameraRegistry* registry() {
    // Without an engine there is no list, and the callers then do nothing or return nullptr.
    return Engine::exists() ? Engine::current().system<CameraRegistry>() : nullptr;
}

void Camera::onEnable() {
    if (auto* r = registry()) r->cameras.push_back(this);
}
void Camera::onDisable() {
    if (auto* r = registry()) r->cameras.erase(std::remove(r->cameras.begin(), r->cameras.end(), this), r->cameras.end());
}

static Camera* pickCamera(bool taggedOnly) {
    auto* r = registry();
    if (!r) return nullptr;
    Camera* best = nullptr;
    for (Camera* cam : r->cameras) {
        if (cam->isDestroyed() || !cam->isActiveAndEnabled()) continue;
        if (taggedOnly && !cam->gameObject().compareTag("MainCamera")) continue;
        // The comparison is strict, so among equal depths the camera enabled first wins.
        if (!best || cam->depth > best->depth) best = cam;
    }
    return best;
}

Camera* Camera::main() { return pickCamera(true); }
Camera* Camera::current() {
    if (Camera* m = pickCamera(true)) return m;
    return pickCamera(false);
}

float Camera::aspect() const {
    // At least one pixel each way, so a screen of zero height does not divide by zero.
    int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    return static_cast<float>(w) / static_cast<float>(h);
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    Quat inv = t.rotation().inverse();
    Mat4 v = Mat4::rotation(inv);
    // The inverse of rotating and then moving: the position is negated and turned by the inverse
    // rotation.
    Vec3 p = inv * (-t.position());
    v.m[3][0] = p.x;
    v.m[3][1] = p.y;
    v.m[3][2] = p.z;
    return v;
}

Mat4 Camera::projectionMatrix() const {
    float n = std::max(1e-4f, nearClipPlane);
    // Keeps far beyond near: near 0.3 with far 0.1 gives a far plane of 0.3003.
    float f = std::max(n * 1.001f, farClipPlane);
    return Mat4::perspective(fieldOfView, aspect(), n, f);
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    // Camera space: +Z is the view direction, so z is the distance in front.
    Vec3 local = transform().rotation().inverse() * (world - transform().position());
    float z = local.z;
    float divisor = z;
    if (std::fabs(divisor) < 1e-6f) divisor = 1e-6f;
    // The focal factor; 60 degrees gives 1 / tan 30°, about 1.73.
    float t = 1.0f / std::tan(fieldOfView * kDeg2Rad * 0.5f);
    float ndcX = local.x * t / aspect() / divisor;
    float ndcY = local.y * t / divisor;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Maps -1..1 to 0..size, so a point straight ahead lands on half the width and height.
    return {(ndcX * 0.5f + 0.5f) * w, (ndcY * 0.5f + 0.5f) * h, z};
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
    float w = static_cast<float>(std::max(1, Screen::width())), h = static_cast<float>(std::max(1, Screen::height()));
    float ndcX = screen.x / w * 2 - 1, ndcY = screen.y / h * 2 - 1;
    float t = 1.0f / std::tan(fieldOfView * kDeg2Rad * 0.5f);
    Vec3 local{ndcX * screen.z * aspect() / t, ndcY * screen.z / t, screen.z};
    return transform().position() + transform().rotation() * local;
}

}  // namespace engine
