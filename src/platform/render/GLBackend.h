// Draws with OpenGL 3.3 core on the context current when it was made. The
// shaders stay inside the OpenGL ES 3.0 subset (only the version line
// differs), so a phone build keeps them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/RenderBackend.h"

namespace engine {

struct GLFunctions;

class GLBackend : public RenderBackend {
public:
    using ProcLoader = void* (*)(const char* name);
    // On the caller's current context (a window's). nullptr with *error when
    // a function is missing or the shaders do not build.
    static std::unique_ptr<GLBackend> create(ProcLoader loader, std::string* error);
    // With its own software context drawing into memory: no display needed.
    static std::unique_ptr<GLBackend> createOffscreen(int width, int height, std::string* error);
    ~GLBackend() override;

    const char* name() const override { return offscreen_ ? "offscreen OpenGL" : "OpenGL"; }
    void beginFrame(const FrameParams& p) override;
    void drawMesh(const Mesh& mesh, const Mat4& model, const Material& material, bool blended) override;
    void forgetMesh(const std::string& key) override;
    void beginInterface() override;
    void drawInterface(const std::vector<UiVertex>& triangles, const UiTexture& texture) override;
    void endFrame() override;
    bool readPixels(Pixels& out) override;
    // The renderer string of the driver (for the log).
    std::string driver() const;

private:
    GLBackend();
    bool init(ProcLoader loader, std::string* error);
    unsigned texture(const std::string& name, bool picture);  // 0 when it cannot be loaded
    unsigned upload(const Pixels& pixels);
    // Frees the uploads of run-time pictures that have gone (Texture2D).
    void forgetGoneTextures();
    bool makeOffscreenCurrent(int width, int height);

    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int count = 0;
    };
    std::unique_ptr<GLFunctions> gl_;
    unsigned sceneProgram_ = 0, uiProgram_ = 0;
    unsigned uiVao_ = 0, uiVbo_ = 0, fontTexture_ = 0, whiteTexture_ = 0;
    std::unordered_map<std::string, GpuMesh> meshes_;
    std::unordered_map<std::string, unsigned> textures_;
    uint64_t madeGeneration_ = 0;
    FrameParams frame_;
    bool blendedState_ = false;
    int lastWidth_ = 0, lastHeight_ = 0;
    bool framed_ = false;

    // Offscreen: the software context (one per process, shared) and the size drawn at.
    bool offscreen_ = false;
    void* osContext_ = nullptr;
    int osWidth_ = 0, osHeight_ = 0;
};

}  // namespace engine
