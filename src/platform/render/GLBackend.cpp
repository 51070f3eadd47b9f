#include "platform/render/GLBackend.h"

#include <GL/glcorearb.h>

#include <cstring>

#ifdef VT_HAVE_OSMESA
#include <GL/osmesa.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Font.h"
#include "platform/render/Texture2D.h"

namespace engine {

// Every GL entry point the backend uses, fetched through the context's loader
// (never linked directly: the window's and the software context's libraries
// both export GL symbols).
#define VT_GL_FUNCTIONS(X)                                                                                       \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError) X(PFNGLVIEWPORTPROC, Viewport)             \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)                     \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLDEPTHMASKPROC, DepthMask)             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLCREATESHADERPROC, CreateShader)                                    \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                        \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
    X(PFNGLDELETESHADERPROC, DeleteShader) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORM4FPROC, Uniform4f)                            \
    X(PFNGLUNIFORM3FPROC, Uniform3f) X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM1IPROC, Uniform1i)         \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                              \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)            \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)   \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLDRAWELEMENTSPROC, DrawElements)        \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLGENTEXTURESPROC, GenTextures)                                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                    \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                        \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLREADPIXELSPROC, ReadPixels)                                \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLFINISHPROC, Finish) X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)

struct GLFunctions {
#define VT_GL_DECLARE(type, name) type name = nullptr;
    VT_GL_FUNCTIONS(VT_GL_DECLARE)
#undef VT_GL_DECLARE
    struct SceneUniforms {
        int model, normal, viewProj, color, emissive, lightDir, lightColor, sky, ground, camPos, fog, fogColor, tex,
            useTex;
    } su{};
    struct UiUniforms {
        int screen, tex, mode;
    } uu{};
};

namespace {

const char* kDesktopHeader = "#version 330 core\n";

const char* kSceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uNormal;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = (uNormal * vec4(aNormal, 0.0)).xyz;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
)";

const char* kSceneFragment = R"(
precision mediump float;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEmissive;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uCamPos;
uniform vec2 uFog;
uniform vec3 uFogColor;
uniform sampler2D uTex;
uniform float uUseTex;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec4 base = uColor * vColor;
    if (uUseTex > 0.5) base *= texture(uTex, vUv);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 lit = base.rgb * (ambient + uLightColor * diffuse) + uEmissive;
    float dist = length(vWorld - uCamPos);
    float fog = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(lit, uFogColor, fog * fog), base.a);
}
)";

const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    if (uMode == 1) c.a *= texture(uTex, vUv).r;
    else if (uMode == 2) c *= texture(uTex, vUv);
    fragColor = c;
}
)";

unsigned compile(GLFunctions& gl, GLenum kind, const char* body, std::string* error) {
    unsigned s = gl.CreateShader(kind);
    const char* parts[] = {kDesktopHeader, body};
    gl.ShaderSource(s, 2, parts, nullptr);
    gl.CompileShader(s);
    int ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = std::string("shader does not compile: ") + log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

unsigned link(GLFunctions& gl, const char* vs, const char* fs, std::string* error) {
    unsigned v = compile(gl, GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    unsigned f = compile(gl, GL_FRAGMENT_SHADER, fs, error);
    if (!f) { gl.DeleteShader(v); return 0; }
    unsigned p = gl.CreateProgram();
    gl.AttachShader(p, v);
    gl.AttachShader(p, f);
    gl.LinkProgram(p);
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    int ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        *error = std::string("shaders do not link: ") + log;
        gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

GLBackend::GLBackend() : gl_(std::make_unique<GLFunctions>()) {}

GLBackend::~GLBackend() {
#ifdef VT_HAVE_OSMESA
    if (offscreen_ && osContext_) makeOffscreenCurrent(osWidth_, osHeight_);
#endif
    if (gl_->DeleteProgram) {
        for (auto& [k, m] : meshes_) {
            gl_->DeleteBuffers(1, &m.vbo);
            gl_->DeleteBuffers(1, &m.ibo);
            gl_->DeleteVertexArrays(1, &m.vao);
        }
        for (auto& [k, t] : textures_)
            if (t) gl_->DeleteTextures(1, &t);
        if (fontTexture_) gl_->DeleteTextures(1, &fontTexture_);
        if (whiteTexture_) gl_->DeleteTextures(1, &whiteTexture_);
        if (uiVbo_) gl_->DeleteBuffers(1, &uiVbo_);
        if (uiVao_) gl_->DeleteVertexArrays(1, &uiVao_);
        if (sceneProgram_) gl_->DeleteProgram(sceneProgram_);
        if (uiProgram_) gl_->DeleteProgram(uiProgram_);
    }

}

std::unique_ptr<GLBackend> GLBackend::create(ProcLoader loader, std::string* error) {
    std::unique_ptr<GLBackend> b(new GLBackend());
    if (!b->init(loader, error)) return nullptr;
    return b;
}

bool GLBackend::makeOffscreenCurrent(int width, int height) {
#ifdef VT_HAVE_OSMESA
    // The colour buffer belongs with the shared context: it outlives every backend.
    static std::vector<unsigned char>& buffer = *new std::vector<unsigned char>();
    size_t need = static_cast<size_t>(width) * height * 4;
    if (buffer.size() < need) buffer.assign(need, 0);
    osWidth_ = width;
    osHeight_ = height;
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(osContext_), buffer.data(), GL_UNSIGNED_BYTE, width,
                             height) == GL_TRUE;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

std::unique_ptr<GLBackend> GLBackend::createOffscreen(int width, int height, std::string* error) {
#ifdef VT_HAVE_OSMESA
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        *error = "offscreen size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return nullptr;
    }
    // One software context for the whole process, made on first use and kept:
    // Mesa keeps per-buffer state for a context's lifetime, and making
    // contexts over and over (every picture test) only costs time.
    static OSMesaContext shared = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const int attribs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 0,
                           OSMESA_PROFILE, OSMESA_CORE_PROFILE, OSMESA_CONTEXT_MAJOR_VERSION, 3,
                               OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
        shared = OSMesaCreateContextAttribs(attribs, nullptr);
    }
    OSMesaContext ctx = shared;
    if (!ctx) {
        *error = "the software renderer (OSMesa) cannot make an OpenGL 3.3 core context";
        return nullptr;
    }
    std::unique_ptr<GLBackend> b(new GLBackend());
    b->offscreen_ = true;
    b->osContext_ = ctx;
    if (!b->makeOffscreenCurrent(width, height)) {
        *error = "the software renderer (OSMesa) cannot make its context current";
        return nullptr;
    }
    if (!b->init([](const char* n) { return reinterpret_cast<void*>(OSMesaGetProcAddress(n)); }, error))
        return nullptr;
    return b;
#else
    (void)width;
    (void)height;
    *error = "this build has no software renderer (OSMesa was not found when it was configured)";
    return nullptr;
#endif
}

bool GLBackend::init(ProcLoader loader, std::string* error) {
    GLFunctions& gl = *gl_;
#define VT_GL_LOAD(type, name)                                                      \
    gl.name = reinterpret_cast<type>(loader("gl" #name));                            \
    if (!gl.name) {                                                                  \
        *error = "the OpenGL driver lacks gl" #name;                                 \
        return false;                                                                \
    }
    VT_GL_FUNCTIONS(VT_GL_LOAD)
#undef VT_GL_LOAD
    sceneProgram_ = link(gl, kSceneVertex, kSceneFragment, error);
    if (!sceneProgram_) return false;
    uiProgram_ = link(gl, kUiVertex, kUiFragment, error);
    if (!uiProgram_) return false;
    auto u = [&](unsigned p, const char* n) { return gl.GetUniformLocation(p, n); };
    gl.su = {u(sceneProgram_, "uModel"), u(sceneProgram_, "uNormal"), u(sceneProgram_, "uViewProj"),
             u(sceneProgram_, "uColor"), u(sceneProgram_, "uEmissive"), u(sceneProgram_, "uLightDir"),
             u(sceneProgram_, "uLightColor"), u(sceneProgram_, "uSky"), u(sceneProgram_, "uGround"),
             u(sceneProgram_, "uCamPos"), u(sceneProgram_, "uFog"), u(sceneProgram_, "uFogColor"),
             u(sceneProgram_, "uTex"), u(sceneProgram_, "uUseTex")};
    gl.uu = {u(uiProgram_, "uScreen"), u(uiProgram_, "uTex"), u(uiProgram_, "uMode")};

    gl.GenVertexArrays(1, &uiVao_);
    gl.GenBuffers(1, &uiVbo_);
    gl.BindVertexArray(uiVao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, u)));
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                           reinterpret_cast<void*>(offsetof(UiVertex, color)));
    for (unsigned i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
    gl.BindVertexArray(0);

    const unsigned char white[4] = {255, 255, 255, 255};
    gl.GenTextures(1, &whiteTexture_);
    gl.BindTexture(GL_TEXTURE_2D, whiteTexture_);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (gl.GetError() != GL_NO_ERROR) {
        *error = "the OpenGL driver reported an error while setting up";
        return false;
    }
    Log::debug("renderer: " + driver());
    return true;
}

std::string GLBackend::driver() const {
    const GLubyte* r = gl_->GetString(GL_RENDERER);
    const GLubyte* v = gl_->GetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + ", " + (v ? reinterpret_cast<const char*>(v) : "?");
}

void GLBackend::beginFrame(const FrameParams& p) {
    GLFunctions& gl = *gl_;
    if (offscreen_) makeOffscreenCurrent(p.width, p.height);
    forgetGoneTextures();
    frame_ = p;
    lastWidth_ = p.width;
    lastHeight_ = p.height;
    gl.Viewport(0, 0, p.width, p.height);
    gl.ClearColor(p.clearColor.r, p.clearColor.g, p.clearColor.b, 1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    blendedState_ = false;
    gl.UseProgram(sceneProgram_);
    Mat4 vp = p.projection * p.view;
    gl.UniformMatrix4fv(gl.su.viewProj, 1, GL_FALSE, vp.data());
    gl.Uniform3f(gl.su.lightDir, p.lightDirection.x, p.lightDirection.y, p.lightDirection.z);
    gl.Uniform3f(gl.su.lightColor, p.lightColor.r, p.lightColor.g, p.lightColor.b);
    gl.Uniform3f(gl.su.sky, p.ambientSky.r, p.ambientSky.g, p.ambientSky.b);
    gl.Uniform3f(gl.su.ground, p.ambientGround.r, p.ambientGround.g, p.ambientGround.b);
    gl.Uniform3f(gl.su.camPos, p.cameraPosition.x, p.cameraPosition.y, p.cameraPosition.z);
    gl.Uniform2f(gl.su.fog, p.fogStart, p.fogEnd);
    gl.Uniform3f(gl.su.fogColor, p.clearColor.r, p.clearColor.g, p.clearColor.b);
    gl.Uniform1i(gl.su.tex, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    framed_ = true;
}

void GLBackend::drawMesh(const Mesh& mesh, const Mat4& model, const Material& mat, bool blended) {
    GLFunctions& gl = *gl_;
    auto it = meshes_.find(mesh.key);
    if (it == meshes_.end()) {
        GpuMesh g;
        gl.GenVertexArrays(1, &g.vao);
        gl.GenBuffers(1, &g.vbo);
        gl.GenBuffers(1, &g.ibo);
        gl.BindVertexArray(g.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                      mesh.vertices.data(), GL_STATIC_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                      mesh.indices.data(), GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
        gl.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
        for (unsigned i = 0; i < 4; ++i) gl.EnableVertexAttribArray(i);
        g.count = static_cast<int>(mesh.indices.size());
        it = meshes_.emplace(mesh.key, g).first;
    } else if (mesh.dynamic) {
        gl.BindVertexArray(it->second.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, it->second.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                      mesh.vertices.data(), GL_STREAM_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, it->second.ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                      mesh.indices.data(), GL_STREAM_DRAW);
        it->second.count = static_cast<int>(mesh.indices.size());
    }
    if (blended != blendedState_) {
        blendedState_ = blended;
        if (blended) {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl.DepthMask(GL_FALSE);
        } else {
            gl.Disable(GL_BLEND);
            gl.DepthMask(GL_TRUE);
        }
    }
    Mat4 normal = model.inverse().transposed();
    gl.UniformMatrix4fv(gl.su.model, 1, GL_FALSE, model.data());
    gl.UniformMatrix4fv(gl.su.normal, 1, GL_FALSE, normal.data());
    gl.Uniform4f(gl.su.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
    gl.Uniform3f(gl.su.emissive, mat.emissive.r, mat.emissive.g, mat.emissive.b);
    unsigned tex = mat.texture.empty() ? 0 : texture(mat.texture, false);
    gl.BindTexture(GL_TEXTURE_2D, tex ? tex : whiteTexture_);
    gl.Uniform1f(gl.su.useTex, tex ? 1.0f : 0.0f);
    gl.BindVertexArray(it->second.vao);
    gl.DrawElements(GL_TRIANGLES, it->second.count, GL_UNSIGNED_INT, nullptr);
}

void GLBackend::forgetMesh(const std::string& key) {
    auto it = meshes_.find(key);
    if (it == meshes_.end()) return;
    gl_->DeleteBuffers(1, &it->second.vbo);
    gl_->DeleteBuffers(1, &it->second.ibo);
    gl_->DeleteVertexArrays(1, &it->second.vao);
    meshes_.erase(it);
}

unsigned GLBackend::upload(const Pixels& p) {
    GLFunctions& gl = *gl_;
    unsigned id = 0;
    gl.GenTextures(1, &id);
    gl.BindTexture(GL_TEXTURE_2D, id);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    gl.GenerateMipmap(GL_TEXTURE_2D);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return id;
}

void GLBackend::forgetGoneTextures() {
    if (madeGeneration_ == Texture2D::generation()) return;
    madeGeneration_ = Texture2D::generation();
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (Texture2D::isMadeName(it->first) && !Texture2D::find(it->first)) {
            if (it->second) gl_->DeleteTextures(1, &it->second);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

unsigned GLBackend::texture(const std::string& name, bool picture) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    if (Texture2D::isMadeName(name)) {
        // A picture made at run time (a download): uploaded while it lives.
        const Pixels* p = Texture2D::find(name);
        if (!p) return 0;
        return textures_[name] = upload(*p);
    }
    unsigned id = 0;
    // Names are asset names, not paths: nothing outside the textures folder is read.
    bool safe = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                name.find("..") == std::string::npos;
    std::string path = Engine::exists() ? Engine::current().config().assetsDir + "/textures/" + name + ".png" : "";
    int w = 0, h = 0, n = 0;
    unsigned char* data = safe && !path.empty() ? stbi_load(path.c_str(), &w, &h, &n, 4) : nullptr;
    if (!data) {
        // Widgets without their picture file are drawn as tinted rectangles on
        // purpose (the game ships few pictures); a material's texture should exist.
        std::string line = "renderer: texture '" + name + "' not found as " + (safe ? path : "a plain asset name") +
                           "; drawn without it";
        if (picture) Log::debug(line);
        else Log::warning(line);
    } else {
        GLFunctions& gl = *gl_;
        gl.GenTextures(1, &id);
        gl.BindTexture(GL_TEXTURE_2D, id);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        stbi_image_free(data);
    }
    textures_[name] = id;
    return id;
}

void GLBackend::beginInterface() {
    GLFunctions& gl = *gl_;
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    blendedState_ = true;
    gl.UseProgram(uiProgram_);
    gl.Uniform2f(gl.uu.screen, static_cast<float>(frame_.width), static_cast<float>(frame_.height));
    gl.Uniform1i(gl.uu.tex, 0);
}

void GLBackend::drawInterface(const std::vector<UiVertex>& tris, const UiTexture& tex) {
    GLFunctions& gl = *gl_;
    int mode = 0;
    unsigned id = whiteTexture_;
    if (tex.kind == UiTexture::Kind::Font) {
        if (!fontTexture_ && Font::get().loaded()) {
            gl.GenTextures(1, &fontTexture_);
            gl.BindTexture(GL_TEXTURE_2D, fontTexture_);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                          Font::get().atlas().data());
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        if (!fontTexture_) return;
        id = fontTexture_;
        mode = 1;
    } else if (tex.kind == UiTexture::Kind::Picture) {
        if (unsigned t = texture(tex.name, true)) {
            id = t;
            mode = 2;
        }
    }
    gl.BindTexture(GL_TEXTURE_2D, id);
    gl.Uniform1i(gl.uu.mode, mode);
    gl.BindVertexArray(uiVao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(UiVertex)), tris.data(),
                  GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<int>(tris.size()));
}

void GLBackend::endFrame() {
    gl_->BindVertexArray(0);
    if (offscreen_) gl_->Finish();
}

bool GLBackend::readPixels(Pixels& out) {
    if (!framed_ || lastWidth_ <= 0 || lastHeight_ <= 0) return false;
    GLFunctions& gl = *gl_;
    out.width = lastWidth_;
    out.height = lastHeight_;
    std::vector<uint8_t> up(static_cast<size_t>(out.width) * out.height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    // GL rows run bottom to top; pictures top to bottom.
    out.rgba.resize(up.size());
    size_t row = static_cast<size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * row], &up[static_cast<size_t>(out.height - 1 - y) * row], row);
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;  // the picture is opaque
    return true;
}

}  // namespace engine
