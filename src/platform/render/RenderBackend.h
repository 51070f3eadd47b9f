// What the renderer hands to the graphics side, one call per draw call. The
// renderer decides what is drawn (culling, batching, order); a backend only
// draws. The null backend draws nothing (headless runs and tests that need
// no picture); the GL backend draws with OpenGL 3.3 core or OpenGL ES 3.0.
// Nothing above the backend knows which.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace engine {

struct FrameParams {
    int width = 0, height = 0;  // pixels of the target
    Mat4 view, projection;
    Vec3 cameraPosition;
    Color clearColor;
    float fogStart = 0, fogEnd = 1000;  // view distance; fog takes the clear colour
    Vec3 lightDirection{0, -1, 0};      // the way the light travels
    Color lightColor = Color::white();
    Color ambientSky, ambientGround;
    bool has3D = true;                  // false: no camera, only the clear colour and the interface
    float time = 0;                     // game time in seconds (water moves with it)
    // The sky: a dome from the clear colour at the horizon (which the fog
    // takes too, so the far city melts into it) to `skyZenith` overhead,
    // with the sun's disc in the light's colour against the light direction.
    Color skyZenith{0.3f, 0.5f, 0.82f, 1};
    bool sky = true;
    // The sun's shadow map: drawn between beginShadowPass() and
    // endShadowPass() through `shadowViewProj`, `shadowSize` texels a side;
    // off, the renderer puts blob shadows under moving objects instead.
    bool shadows = false;
    Mat4 shadowViewProj;
    int shadowSize = 1024;
    // The 3D view's multisampling (0 or 1: none) and its resolution as a
    // part of the target's (the interface is always drawn at full size).
    int antialiasing = 0;
    float resolutionScale = 1;
};

// One corner of an interface triangle, in pixels from the bottom-left corner.
struct UiVertex {
    float x, y;
    float u, v;
    Color color;
};

// Consecutive vertices of an interface triangle list.
struct UiVertexSpan {
    const UiVertex* data = nullptr;
    size_t count = 0;
};

// What an interface triangle list is textured with.
struct UiTexture {
    enum class Kind { None, Font, Picture } kind = Kind::None;
    std::string name;  // picture asset name for Kind::Picture
};

// An 8-bit RGBA picture, rows top to bottom.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual const char* name() const = 0;
    virtual void beginFrame(const FrameParams& p) = 0;
    // `blended`: the transparent pass (no depth writes, alpha blending).
    virtual void drawMesh(const Mesh& mesh, const Mat4& model, const Material& material, bool blended) = 0;
    // The mesh `key` will not be drawn again (a rebuilt static batch); free what it holds.
    virtual void forgetMesh(const std::string& /*key*/) {}
    // The sun's shadow map (FrameParams::shadows): the casters' depth seen from the sun.
    virtual void beginShadowPass() {}
    virtual void drawShadowCaster(const Mesh& /*mesh*/, const Mat4& /*model*/) {}
    virtual void endShadowPass() {}
    // The sky dome, behind everything drawn so far (after the opaque scene).
    virtual void drawSky() {}
    virtual void beginInterface() {}
    // One interface draw: the triangles of `pieces`, one piece after the
    // other, `vertexCount` vertices in all (the pieces point at what the
    // renderer keeps between frames, so nothing is copied to hand them over).
    virtual void drawInterface(const std::vector<UiVertexSpan>& pieces, size_t vertexCount, const UiTexture& texture) = 0;
    virtual void endFrame() = 0;
    // Memory runs short: free what can be made again when next drawn
    // (textures read from files, uploads of meshes).
    virtual void trim() {}
    // The last frame's picture; false when the backend keeps none.
    virtual bool readPixels(Pixels& /*out*/) { return false; }
};

// Draws nothing; the renderer's counters still show what would have been drawn.
class NullBackend : public RenderBackend {
public:
    const char* name() const override { return "null"; }
    void beginFrame(const FrameParams&) override {}
    void drawMesh(const Mesh&, const Mat4&, const Material&, bool) override {}
    void drawInterface(const std::vector<UiVertexSpan>&, size_t, const UiTexture&) override {}
    void endFrame() override {}
};

}  // namespace engine
