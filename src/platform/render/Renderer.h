// The renderer: an engine system that, in the rendering step of every frame,
// draws the scene through the current camera and then the interface.
//
// What is drawn, in order: the static scenery in merged batches (one draw
// call per batch, batches cut on a ground grid so they can be culled), the
// opaque moving renderers, blob shadows under moving objects, the
// transparent renderers far to near, then the interface. Renderers outside
// the camera's view are skipped. Fog takes the camera's background colour
// toward the far plane.
//
// Which backend draws: the null one by default (headless runs, tests): it
// draws nothing but the counters in lastFrame() are the same as with a real
// one. startOffscreen() switches to OpenGL drawing into memory without any
// display, for screenshots and picture tests; the window host installs a GL
// backend on its window with setBackend().
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/render/RenderBackend.h"
#include "platform/widgets/RectTransform.h"

namespace engine {

class MeshRenderer;
class Camera;
class Light;

struct RenderStats {
    int drawCalls = 0;      // every draw handed to the backend, interface included
    int staticBatches = 0;  // of which merged static scenery
    int meshDraws = 0;      // of which single moving or textured renderers
    int shadowDraws = 0;
    int particleDraws = 0;  // all particles of the frame in at most two draws (lit, glowing)
    int particles = 0;
    int interfaceDraws = 0;
    int culled = 0;         // renderers and batches outside the view
    size_t triangles = 0;
};

class Renderer : public System {
public:
    Renderer();
    ~Renderer() override;
    static Renderer* instance();  // of the current engine; nullptr without one or when left out

    void onRender() override;
    void onSceneLoaded() override { invalidateStaticBatches(); }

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
    void renderFrame();
    void rebuildStaticBatches();
    void drawScene(const Camera& cam);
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
    NullBackend skipped_;
    RenderBackend* target_ = nullptr;  // what this frame draws with

    struct UiRun {
        UiTexture texture;
        std::vector<UiVertex> vertices;
    };
    std::vector<UiRun> ui_;
    UiTransform uiTransform_;
    // The current run for `texture` (a new one when the last differs).
    UiRun& uiRun(const UiTexture& texture);
    // Maps the vertices of the current run from `first` on through uiTransform_.
    void mapUi(size_t first);
};

}  // namespace engine
