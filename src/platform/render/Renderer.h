// The renderer: an engine system that, in the rendering step of every frame,
// draws the scene through the current camera and then the interface.
//
// What is drawn, in order: the sun's shadow map (the casters around the
// camera's view, when the quality has shadows), the static scenery in
// merged batches (one draw call per batch, batches cut on a ground grid so
// they can be culled), each moving object with its parts merged into one
// draw (rebuilt every frame from the parts' places), the renderers that
// cannot be merged (pictures from files), the sky dome behind it all, blob
// shadows under moving objects (without the shadow map), the transparent
// renderers far to near with the particles, then the interface. Renderers
// outside the camera's view are skipped. Fog takes the sky's colour toward
// the far plane.
//
// Which backend draws: the null one by default (headless runs, tests): it
// draws nothing but the counters in lastFrame() are the same as with a real
// one. startOffscreen() switches to OpenGL drawing into memory without any
// display, for screenshots and picture tests; the window host installs a GL
// backend on its window with setBackend().
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/render/RenderBackend.h"
#include "platform/widgets/RectTransform.h"

namespace engine {

// A hash of the bits of `n` floats (the keys of what the interface keeps
// between frames are compared bit for bit): one multiply a float.
inline size_t hashFloats(const float* v, size_t n) {
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        h = (h ^ bits) * 0x9E3779B97F4A7C15ULL;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}

class MeshRenderer;
class Camera;
class Light;

// What the 3D view costs, chosen by the player's graphics setting.
struct RenderQuality {
    bool shadows = true;         // the sun's shadow map; off: a soft blob under each moving object
    float resolutionScale = 1;   // of the 3D view, 0.5..1; the interface stays sharp
    int antialiasing = 4;        // multisamples of the 3D view where the context has them; 0: none
    static RenderQuality high() { return {}; }
    static RenderQuality low() { return {false, 0.75f, 0}; }
};

struct RenderStats {
    int drawCalls = 0;      // every draw handed to the backend, interface included
    int staticBatches = 0;  // of which merged static scenery (both passes)
    int meshDraws = 0;      // of which moving objects (their parts merged) and renderers drawn alone
    int shadowDraws = 0;    // of which the shadow map's casters, or the blob shadows without it
    int skyDraws = 0;
    int particleDraws = 0;  // all particles of the frame in at most two draws (lit, glowing)
    int particles = 0;
    int interfaceDraws = 0;
    int culled = 0;         // renderers and batches outside the view
    size_t movedVertices = 0;  // vertices of moving objects written this frame (merged, or a part moved)
    size_t triangles = 0;
};

class Renderer : public System {
public:
    Renderer();
    ~Renderer() override;
    static Renderer* instance();  // of the current engine; nullptr without one or when left out

    void onRender() override;
    void onSceneLoaded() override { invalidateStaticBatches(); }
    // The backend lets go of its textures and uploads (made again as they are drawn).
    void onLowMemory() override;

    // Draw with OpenGL into a picture of w x h pixels, no display
    // needed (also sets the Screen size). False with *error when no offscreen
    // context can be made; the null backend stays.
    bool startOffscreen(int width, int height, std::string* error);
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& backend() { return *backend_; }

    // The picture of the last frame drawn (offscreen or window); false when
    // the backend keeps none (null backend).
    bool readPixels(Pixels& out);
    // Writes the last frame as a PNG; false with *error.
    bool writeScreenshot(const std::string& path, std::string* error);
    static bool writePng(const std::string& path, const Pixels& pixels, std::string* error);

    // With `on`, frames are drawn by the backend only when requested with
    // drawNextFrame() (a screenshot run draws the one frame it writes); the
    // others are counted as with the null backend.
    void setDrawOnRequest(bool on) { drawOnRequest_ = on; }
    void drawNextFrame() { frameRequested_ = true; }

    const RenderStats& lastFrame() const { return stats_; }
    // Renders one frame right now, outside the engine's frame (tests, benchmarks).
    void renderNow() { onRender(); }

    // Static scenery is merged again before the next frame.
    void invalidateStaticBatches() { batchesDirty_ = true; }

    // The graphics setting; the next frame draws with it. Values out of
    // range are brought into it.
    void setQuality(const RenderQuality& q);
    const RenderQuality& quality() const { return quality_; }
    // How far round the camera's view the sun's shadows reach (metres from
    // the point the shadow map is centred on).
    static constexpr float kShadowReach = 36;

    // ---- used by the components ------------------------------------------
    void add(MeshRenderer* r);
    void remove(MeshRenderer* r);
    void add(Light* l);
    void remove(Light* l);

    // Interface drawing for the interface pass (pixels, origin bottom-left).
    // Rectangles and text are queued and drawn on top of the 3D scene in the
    // order they were queued.
    void uiRect(float x, float y, float w, float h, const Color& c, const std::string& picture = "");
    // Triangles in pixels with their picture coordinates (pies, projected panels).
    void uiTriangles(const std::vector<UiVertex>& triangles, const std::string& picture);
    // The same for triangles the caller keeps, unchanged, until the frame is
    // drawn (the discs and rings kept between frames): they are not copied
    // (unless a widget's turn and scale has to map them).
    void uiKeptTriangles(const std::vector<UiVertex>& triangles, const std::string& picture);
    // Text at a baseline-independent box: `x`,`y`,`w`,`h` is the box it is
    // aligned in (0 left, 1 centre, 2 right) and centred vertically.
    void uiText(const std::string& text, float x, float y, float w, float h, float size, const Color& c, int align);
    // What is queued from now on is mapped through `xf` (a widget's turn and
    // scale, in pixels); the identity map ends it.
    void setUiTransform(const UiTransform& xf) { uiTransform_ = xf; }

private:
    struct Batch {
        std::shared_ptr<Mesh> mesh;
        bool blended = false;
    };
    // A moving object's opaque parts, merged into one mesh in the space of its
    // top object and drawn through the top's pose.
    struct Group {
        const GameObject* top = nullptr;
        std::vector<MeshRenderer*> parts;
        std::vector<const Mesh*> meshes;  // the parts' meshes
        Bounds bounds;
        bool castsShadow = false;
        bool built = false;
        std::shared_ptr<Mesh> mesh;
        const Transform* space = nullptr;  // the mesh is merged in its space
    };
    void renderFrame();
    void rebuildStaticBatches();
    void drawScene(const Camera& cam, FrameParams& fp);
    void buildGroup(Group& g);
    // The shadow map's view and projection around the camera's view.
    static Mat4 shadowMatrix(const Camera& cam, const Vec3& lightDir, int size);
    void flushInterface();
    void drawParticles(const Camera& cam);

    std::unique_ptr<RenderBackend> backend_;
    std::vector<MeshRenderer*> renderers_;
    std::unordered_map<MeshRenderer*, size_t> index_;
    std::vector<MeshRenderer*> loose_;  // drawn one by one: moving, textured or emissive
    bool looseDirty_ = true;
    std::vector<Light*> lights_;
    std::vector<Batch> batches_;
    std::shared_ptr<Mesh> particleMesh_[2];  // lit, glowing
    bool batchesDirty_ = true;
    uint64_t batchGeneration_ = 0;
    RenderStats stats_;
    bool drawOnRequest_ = false, frameRequested_ = false;
    RenderQuality quality_;
    // Moving objects of this frame, and the meshes of those drawn lately by
    // their object (kept between frames, let go once an object is not drawn).
    std::vector<Group> groups_;
    struct GroupSlot {
        const GameObject* top = nullptr;
        size_t group = 0;
    };
    std::vector<GroupSlot> groupSlots_;
    struct PartState {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        Mat4 model;
        Material material;
        float flash;
        uint64_t revision;   // the mesh's, as merged
        size_t vertexCount;  // the mesh's, as merged
        uint32_t chainBegin, chainCount;  // its local poses up to the space, in KeptGroupMesh::chain
    };
    // A local pose on the way from a part up to the space it is merged in.
    struct LocalPose {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        static LocalPose of(const Transform& t) { return {t.localPosition(), t.localRotation(), t.localScale()}; }
        bool same(const Transform& t) const {
            return position == t.localPosition() && rotation == t.localRotation() && scale == t.localScale();
        }
    };
    struct KeptGroupMesh {
        std::shared_ptr<Mesh> mesh;
        int64_t lastFrame = 0;
        std::vector<PartState> parts;  // as merged, poses under `space`: a rigid object is not merged again
        const Transform* space = nullptr;  // what the parts were merged under
        std::vector<LocalPose> chain;      // the parts' local poses up to it, part after part
        Vec3 spaceScale{1, 1, 1};
    };
    std::unordered_map<uint64_t, KeptGroupMesh> groupMeshes_;
    int64_t frameNumber_ = 0;
    NullBackend skipped_;
    RenderBackend* target_ = nullptr;  // what this frame draws with

    // The interface of the frame: runs of pieces drawn with one texture. A
    // piece is either triangles a caller keeps (`kept`) or a stretch of this
    // frame's own vertices (`offset` into uiVertices_). The runs and their
    // storage are kept between frames (only their counts start again).
    struct UiPiece {
        const UiVertex* kept = nullptr;
        size_t offset = 0, count = 0;
    };
    struct UiRun {
        UiTexture texture;
        std::vector<UiPiece> pieces;
        size_t vertexCount = 0;
    };
    std::vector<UiRun> ui_;
    size_t uiRuns_ = 0;
    std::vector<UiVertex> uiVertices_;
    std::vector<UiVertexSpan> uiSpans_;
    UiTransform uiTransform_;
    // The current run for `picture` (a new one when the last differs).
    UiRun& uiRun(UiTexture::Kind kind, const std::string& picture);
    // uiVertices_ from `from` on, mapped through uiTransform_, become the run's last piece.
    void ownVertices(UiRun& run, size_t from);
    // Kept triangles as a piece of the run (copied and mapped under a widget's turn and scale).
    void keptPiece(UiRun& run, const std::vector<UiVertex>& tris);
    // Laid-out texts by what they show and where, kept between frames
    // (looked up by a view of the text, so a hit copies nothing).
    struct TextView {
        std::string_view text;
        float v[10];  // the box, the size, the colour and the alignment
    };
    struct TextKey {
        std::string text;
        float v[10];
    };
    struct TextKeyHash {
        using is_transparent = void;
        size_t operator()(const TextView& k) const;
        size_t operator()(const TextKey& k) const { return (*this)(view(k)); }
        static TextView view(const TextKey& k);
    };
    struct TextKeyEqual {
        using is_transparent = void;
        bool operator()(const TextView& a, const TextView& b) const;
        bool operator()(const TextKey& a, const TextKey& b) const { return (*this)(TextKeyHash::view(a), TextKeyHash::view(b)); }
        bool operator()(const TextView& a, const TextKey& b) const { return (*this)(a, TextKeyHash::view(b)); }
        bool operator()(const TextKey& a, const TextView& b) const { return (*this)(TextKeyHash::view(a), b); }
    };
    std::unordered_map<TextKey, std::vector<UiVertex>, TextKeyHash, TextKeyEqual> texts_;
};

}  // namespace engine
