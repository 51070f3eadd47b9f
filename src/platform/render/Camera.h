// A perspective camera. The main camera is the live one on an object tagged
// "MainCamera"; the renderer draws the scene through it.
#pragma once

#include "platform/Engine.h"

namespace engine {

class Camera : public Behaviour {
    VT_COMPONENT(Camera)
public:
    float fieldOfView = 60;     // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.62f, 0.72f, 0.80f, 1};  // the sky at the horizon, and the colour of the fog
    Color skyColor{0.3f, 0.5f, 0.82f, 1};           // the sky overhead
    // Fog starts at this fraction of the far plane and is full at the far plane.
    float fogStart = 0.45f;
    int depth = 0;              // among several live cameras, the highest draws

    // The live camera on an active object tagged "MainCamera" (highest depth
    // first), or nullptr.
    static Camera* main();
    // The camera the renderer draws through: the main camera, else the live
    // camera with the highest depth, else nullptr.
    static Camera* current();

    float aspect() const;  // of the current Screen size
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;

    // World point to screen pixels for the current Screen size: x right and
    // y up from the bottom-left corner, z the distance in front of the camera
    // along its view direction. A point behind the camera has a negative z and
    // its x, y are the perspective projection through the camera's centre, so
    // they come out mirrored (a point behind and to the left lands on the right
    // half); callers that pin markers to the screen's edges rely on that. A
    // point exactly in the camera's plane projects as if a hair in front.
    Vec3 worldToScreenPoint(const Vec3& world) const;
    // Screen pixel (x, y) with z = distance in front of the camera back to a world point.
    Vec3 screenToWorldPoint(const Vec3& screen) const;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
