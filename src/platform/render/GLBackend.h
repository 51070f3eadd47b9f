// Draws with OpenGL on the context current when it was made: OpenGL 3.3 core
// (the desktop) or OpenGL ES 3.0 (a phone; here Mesa's EGL). Both run the
// same shaders (GLShaders.h) behind a prelude of their own, the same entry
// points (GLFunctionList.h) and the same state, so the pictures match; only
// this backend and the window host know which of the two is drawing.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/RenderBackend.h"

namespace engine {

struct GLFunctions;

// The two OpenGL paths.
enum class GLApi { Core33, ES30 };

class GLBackend : public RenderBackend {
public:
    using ProcLoader = void* (*)(const char* name);
    // On the caller's current context (a window's), which is of `api`.
    // nullptr with *error when a function is missing or the shaders do not build.
    static std::unique_ptr<GLBackend> create(ProcLoader loader, GLApi api, std::string* error);
    // With its own context drawing into memory, no display needed: OSMesa's
    // software OpenGL 3.3 core, or OpenGL ES 3.0 through Mesa's surfaceless
    // EGL. The first form draws with the program's API (preferredApi()).
    static std::unique_ptr<GLBackend> createOffscreen(int width, int height, std::string* error);
    static std::unique_ptr<GLBackend> createOffscreen(int width, int height, GLApi api, std::string* error);
    ~GLBackend() override;

    // The API the program draws with, in a window and offscreen: OpenGL 3.3
    // core unless `--gl es` (or a test) asks for OpenGL ES 3.0.
    static GLApi preferredApi();
    static void setPreferredApi(GLApi api);
    static const char* apiName(GLApi api);  // "OpenGL 3.3 core", "OpenGL ES 3.0"
    // What goes before every shader body on `api`: the version line, the
    // default precisions and VT_GLES (see GLShaders.h).
    static const char* shaderPrelude(GLApi api);

    GLApi api() const { return api_; }
    const char* name() const override;
    // OpenGL errors met at the end of frames drawn offscreen (they are
    // logged once each); a window's frames are not checked, as asking the
    // driver stalls it.
    int errorsSeen() const { return errorsSeen_; }
    void beginFrame(const FrameParams& p) override;
    void drawMesh(const Mesh& mesh, const Mat4& model, const Material& material, bool blended) override;
    void forgetMesh(const std::string& key) override;
    void beginShadowPass() override;
    void drawShadowCaster(const Mesh& mesh, const Mat4& model) override;
    void endShadowPass() override;
    void drawSky() override;
    void beginInterface() override;
    void drawInterface(const std::vector<UiVertexSpan>& pieces, size_t vertexCount, const UiTexture& texture) override;
    void endFrame() override;
    void trim() override;
    bool readPixels(Pixels& out) override;
    // The renderer string of the driver (for the log).
    std::string driver() const;

private:
    explicit GLBackend(GLApi api);
    bool init(ProcLoader loader, std::string* error);
    unsigned texture(const std::string& name, bool picture);  // 0 when it cannot be loaded
    unsigned upload(const Pixels& pixels);
    // Frees the uploads of run-time pictures that have gone (Texture2D).
    void forgetGoneTextures();
    bool makeOffscreenCurrent(int width, int height);

    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int count = 0;
        uint64_t revision = 0;
    };
    // The mesh on the GPU, uploaded on first use and again when a dynamic
    // mesh has changed; the vertex array stays bound.
    const GpuMesh& bindMesh(const Mesh& mesh);
    // The layers of the procedural surfaces as one texture array (made once).
    void makeSurfaces();
    // The shadow map's depth texture and its framebuffer at `size` texels a side.
    void makeShadowMap(int size);
    // The 3D view's own picture at w x h with `samples` (0: none); false
    // when the driver cannot make it (the frame is drawn into directly).
    bool makeViewTarget(int w, int h, int samples);
    void freeViewTarget();
    // Binds what the 3D view is drawn into (the view's picture or the frame) with its viewport.
    void bindViewTarget();
    // The scene program's state for the opaque pass.
    void useScene();

    std::unique_ptr<GLFunctions> gl_;
    unsigned sceneProgram_ = 0, uiProgram_ = 0, skyProgram_ = 0, shadowProgram_ = 0, presentProgram_ = 0;
    unsigned uiVao_ = 0, uiVbo_ = 0, fontTexture_ = 0, whiteTexture_ = 0, emptyVao_ = 0;
    uint64_t fontRevision_ = 0;  // the font atlas's, as sent
    unsigned surfaces_ = 0;
    unsigned shadowFbo_ = 0, shadowDepth_ = 0;
    int shadowSize_ = 0;
    struct ViewTarget {
        unsigned fbo = 0, color = 0, depth = 0;  // color: a texture, or a multisampled renderbuffer
        unsigned resolveFbo = 0, resolved = 0;   // the multisampled view resolved into a texture
        int width = 0, height = 0, samples = 0;
        bool failed = false;                     // the driver refused: drawn into the frame directly
    } view_;
    bool toView_ = false;  // this frame's 3D goes into view_
    std::unordered_map<std::string, GpuMesh> meshes_;
    std::unordered_map<std::string, unsigned> textures_;
    uint64_t madeGeneration_ = 0;
    FrameParams frame_;
    bool blendedState_ = false;
    int lastWidth_ = 0, lastHeight_ = 0;
    bool framed_ = false;
    GLApi api_;
    int errorsSeen_ = 0;
    unsigned lastErrorLogged_ = 0;

    // Offscreen: the context (one per process and API, shared) and the size drawn at.
    bool offscreen_ = false;
    void* osContext_ = nullptr;
    int osWidth_ = 0, osHeight_ = 0;
};

}  // namespace engine
