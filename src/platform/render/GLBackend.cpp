/*
 * Draws a frame through OpenGL 3.3 core or OpenGL ES 3.0, into a window's context or an offscreen
 * one shared by the process. A factory makes a context current where needed, then init() loads the
 * entry points and builds the programs. In a frame, beginFrame() comes first, since it stores the
 * parameters the other passes read; shadow casters, meshes and sky follow, then beginInterface(),
 * interface lists and endFrame(). Meshes and textures are uploaded at first use and cached by
 * name. The passes share GL state, so a pass that switches program or target puts the scene's
 * state back through useScene().
 */
#include "platform/render/GLBackend.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#ifdef VT_HAVE_OSMESA
#include <GL/osmesa.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Font.h"
#include "platform/render/GLFunctionList.h"
#include "platform/render/GLShaders.h"
#include "platform/render/Surfaces.h"
#include "platform/render/Texture2D.h"

namespace engine {

// The entry points are fetched through the context's loader, never linked
// directly: the window's, EGL's and the software context's libraries all
// export GL symbols.
struct GLFunctions {
// Expands the function list into one null pointer per entry point. The same list is expanded again
// in init() to load them, so a function added to it is both declared and fetched.
#define VT_GL_DECLARE(type, name) type name = nullptr;
    VT_GL_FUNCTIONS(VT_GL_DECLARE)
#undef VT_GL_DECLARE
    // The sky's uniforms, in the scene and the sky programs alike.
    struct SkyUniforms {
        int horizon, zenith, sunDir, sunColor;
    };
    struct SceneUniforms {
        // init() fills these by position, not by name. They are all plain ints, so a member added
        // or moved here without the same change there still compiles and sends values to the wrong
        // uniforms.
        int model, normal, viewProj, shadowViewProj, color, emissive, shine, sky, ground, camPos, fog, tex, useTex,
            surfaces, waterLayer, time, shadowMap, shadows, shadowTexel;
        SkyUniforms sky2;
    } su{};
    struct SkyProgramUniforms {
        int inverseViewProj, camPos;
        SkyUniforms sky;
    } ku{};
    struct ShadowUniforms {
        int model, viewProj;
    } shu{};
    struct UiUniforms {
        int screen, tex, mode;
    } uu{};
    // -1 is the location GL gives for a uniform the program does not have, and the glUniform calls
    // ignore it silently.
    int presentView = -1;
};

namespace {
// Texture units: a material's picture, the surfaces, the shadow map.
constexpr int kUnitPicture = 0, kUnitSurfaces = 1, kUnitShadow = 2;
}  // namespace

namespace {

// Held in a function-local static, so the value is ready at its first use, whatever the order in
// which the program's static objects are set up.
GLApi& preferred() {
    static GLApi api = GLApi::Core33;
    return api;
}

// Desktop GLSL takes precision qualifiers and ignores them; GLSL ES has no
// default float precision in fragment shaders and none for the 3D, shadow
// and array samplers, so the prelude gives every kind one.
const char* const kCorePrelude =
    "#version 330 core\n"
    "#define VT_GLES 0\n"
    "precision highp float;\n"
    "precision highp int;\n";
// The version directive has to open the shader's source, which is why a prelude is the first
// string handed to the compiler. VT_GLES lets a shared shader body tell the two dialects apart.
const char* const kEsPrelude =
    "#version 300 es\n"
    "#define VT_GLES 1\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler3D;\n"
    "precision highp samplerCube;\n"
    "precision highp sampler2DShadow;\n"
    "precision highp sampler2DArray;\n";

// Returns the shader's id, or 0 with *error filled in; on success *error is left as it was. Zero
// works as the failure value because GL does not hand it out as a shader name.
unsigned compile(GLFunctions& gl, GLApi api, GLenum kind, const char* what, const char* body, std::string* error) {
    unsigned s = gl.CreateShader(kind);
    const char* parts[] = {GLBackend::shaderPrelude(api), body};
    // Two strings are joined by GL in this order, prelude then body. The null length array means
    // that both end at their terminating zero.
    gl.ShaderSource(s, 2, parts, nullptr);
    gl.CompileShader(s);
    int ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = std::string("the ") + what + (kind == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                 " shader does not compile on " + GLBackend::apiName(api) + ": " + log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles both stages and links them, returning 0 with *error set if a step fails. Each failing
// path deletes what was made before it, so the caller has nothing to clean up.
unsigned link(GLFunctions& gl, GLApi api, const char* what, const char* vs, const char* fs, std::string* error) {
    unsigned v = compile(gl, api, GL_VERTEX_SHADER, what, vs, error);
    if (!v) return 0;
    unsigned f = compile(gl, api, GL_FRAGMENT_SHADER, what, fs, error);
    if (!f) { gl.DeleteShader(v); return 0; }
    unsigned p = gl.CreateProgram();
    gl.AttachShader(p, v);
    gl.AttachShader(p, f);
    gl.LinkProgram(p);
    // A shader still attached to a program is only marked for deletion here and goes away together
    // with the program. Doing it before the status check covers the failing path as well.
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    int ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        *error = std::string("the ") + what + " shaders do not link on " + GLBackend::apiName(api) + ": " + log;
        gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

namespace {

// OpenGL ES 3.0 without a display: Mesa's surfaceless EGL platform (no X,
// no Wayland, no GPU needed; llvmpipe draws) with a pbuffer as the frame.
// Like the software context, made once for the process and kept.
struct EglOffscreen {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
    std::string failure;  // why it could not be made

    // Gets a display, a config and a context in that order, as each needs the one before. No
    // surface is made here; makeCurrent() does that once a size is known. Every failing return
    // fills in `failure`, which sharedEgl() relies on.
    bool make() {
        // Asking without a display lists the client extensions. An EGL that lacks such a list
        // returns null, which is treated as an empty list.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        std::string ext = clientExtensions ? clientExtensions : "";
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Both tests are needed: eglGetProcAddress may return a pointer for a function that is not
        // supported, so the extension string has the last word.
        if (getPlatformDisplay && ext.find("EGL_MESA_platform_surfaceless") != std::string::npos)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Reached when the surfaceless platform is missing or gave no display; the default display
        // can still offer pbuffers.
        if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            failure = "EGL has no display to draw on (Mesa's EGL, package libegl-mesa0, is needed)";
            return false;
        }
        // Attribute and value pairs closed by EGL_NONE. The sizes are minimums, so the config
        // returned may have more bits than asked for.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                        EGL_DEPTH_SIZE, 24, EGL_NONE};
        EGLint count = 0;
        // The call can succeed and still match nothing, so the count is tested too.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
            failure = "EGL offers no OpenGL ES 3 pbuffer with 8-bit colour and a 24-bit depth buffer";
            return false;
        }
        // eglCreateContext makes a context for whichever API is bound on this thread, so ES has to
        // be chosen before it.
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            failure = "EGL cannot make an OpenGL ES 3.0 context (Mesa's drivers, package libgl1-mesa-dri, are needed)";
            return false;
        }
        return true;
    }

    // The pbuffer follows the frame's size.
    bool makeCurrent(int w, int h) {
        // A pbuffer cannot be resized, so a change from 640x480 to 800x600 drops the old one and
        // makes another. It is released first, because EGL puts off destroying a surface that is
        // still current. The context survives, and with it the textures, buffers and programs.
        if (surface != EGL_NO_SURFACE && (w != width || h != height)) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroySurface(display, surface);
            surface = EGL_NO_SURFACE;
        }
        if (surface == EGL_NO_SURFACE) {
            const EGLint attribs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, attribs);
            // The stored size is updated only after the surface exists, so width and height
            // describe the surface held.
            if (surface == EGL_NO_SURFACE) return false;
            width = w;
            height = h;
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
    }
};

// Returns the process-wide EGL context, or null with *error set. It is tried once: success is
// remembered in `egl` and failure in the text, so later calls repeat the same message without
// trying again. That depends on make() leaving a non-empty `failure` whenever it returns false.
EglOffscreen* sharedEgl(std::string* error) {
    static EglOffscreen* egl = nullptr;
    static std::string failure;
    if (!egl && failure.empty()) {
        auto* made = new EglOffscreen();
        if (made->make()) {
            egl = made;
        } else {
            failure = made->failure;
            delete made;
        }
    }
    if (!egl) *error = failure;
    return egl;
}

}  // namespace

GLApi GLBackend::preferredApi() { return preferred(); }
void GLBackend::setPreferredApi(GLApi api) { preferred() = api; }
const char* GLBackend::apiName(GLApi api) { return api == GLApi::ES30 ? "OpenGL ES 3.0" : "OpenGL 3.3 core"; }
const char* GLBackend::shaderPrelude(GLApi api) { return api == GLApi::ES30 ? kEsPrelude : kCorePrelude; }

const char* GLBackend::name() const {
    if (api_ == GLApi::ES30) return offscreen_ ? "offscreen OpenGL ES" : "OpenGL ES";
    return offscreen_ ? "offscreen OpenGL" : "OpenGL";
}

GLBackend::GLBackend(GLApi api) : gl_(std::make_unique<GLFunctions>()), api_(api) {}

// GL deletes objects in whichever context is current, so an offscreen backend binds its own first,
// at the last size used. A backend whose creation failed before a context was attached skips that
// step.
GLBackend::~GLBackend() {
    if (offscreen_ && osContext_) makeOffscreenCurrent(osWidth_, osHeight_);
    // Null here means that the entry points were not loaded, so no GL object can have been made.
    // Handles are tested against zero because init() may have stopped partway.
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
        if (emptyVao_) gl_->DeleteVertexArrays(1, &emptyVao_);
        if (surfaces_) gl_->DeleteTextures(1, &surfaces_);
        if (shadowDepth_) gl_->DeleteTextures(1, &shadowDepth_);
        if (shadowFbo_) gl_->DeleteFramebuffers(1, &shadowFbo_);
        freeViewTarget();
        for (unsigned p : {sceneProgram_, uiProgram_, skyProgram_, shadowProgram_, presentProgram_})
            if (p) gl_->DeleteProgram(p);
    }
}

// For a context that the caller has already made current; `loader` looks up entry points in it. If
// init() fails, the half-built backend is destroyed on return, which frees what it had made.
std::unique_ptr<GLBackend> GLBackend::create(ProcLoader loader, GLApi api, std::string* error) {
    std::unique_ptr<GLBackend> b(new GLBackend(api));
    if (!b->init(loader, error)) return nullptr;
    return b;
}

// Binds this backend's context at the given frame size and remembers the size, so that trim() and
// the destructor can bind it again without a frame. Offscreen backends of one API share a context,
// so this runs before GL work that may follow another backend's.
bool GLBackend::makeOffscreenCurrent(int width, int height) {
    osWidth_ = width;
    osHeight_ = height;
    // Both libraries drive the same Mesa underneath, and each believes its
    // own context is still current after the other one was made current: a
    // switch lets go of the other first, so the one made current really binds.
    static const void* bound = nullptr;
    // There is one shared context per API, so a different pointer belongs to the other API. An ES
    // backend therefore lets go of OSMesa, and a core backend lets go of EGL.
    if (bound && bound != osContext_) {
        if (api_ == GLApi::ES30) {
#ifdef VT_HAVE_OSMESA
            OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
#endif
        } else {
            // The cast holds because core backends all carry the same OSMesa pointer: if `bound`
            // differs from it, it can only be the EGL object.
            auto* egl = static_cast<const EglOffscreen*>(bound);
            eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    bound = osContext_;
    if (api_ == GLApi::ES30) return static_cast<EglOffscreen*>(osContext_)->makeCurrent(width, height);
#ifdef VT_HAVE_OSMESA
    // The colour buffer belongs with the shared context: it outlives every backend.
    static std::vector<unsigned char>& buffer = *new std::vector<unsigned char>();
    // Four bytes a pixel, so 640x480 needs 1,228,800 bytes. The buffer grows and does not shrink;
    // a smaller frame uses the front of it. Growing may move the memory, which is why its address
    // is passed to OSMesa on every call.
    size_t need = static_cast<size_t>(width) * height * 4;
    if (buffer.size() < need) buffer.assign(need, 0);
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(osContext_), buffer.data(), GL_UNSIGNED_BYTE, width,
                             height) == GL_TRUE;
#else
    return false;
#endif
}

std::unique_ptr<GLBackend> GLBackend::createOffscreen(int width, int height, std::string* error) {
    return createOffscreen(width, height, preferredApi(), error);
}

// Makes a backend that draws without a window, or returns null with *error set. Each side may be 1
// to 8192 pixels. The context has to be current before init() runs, since init() loads functions
// and creates objects in it.
std::unique_ptr<GLBackend> GLBackend::createOffscreen(int width, int height, GLApi api, std::string* error) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        *error = "offscreen size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return nullptr;
    }
    std::unique_ptr<GLBackend> b(new GLBackend(api));
    // Set before any step that can fail, so the destructor knows which kind of backend it is
    // taking down.
    b->offscreen_ = true;
    if (api == GLApi::ES30) {
        EglOffscreen* egl = sharedEgl(error);
        if (!egl) return nullptr;
        b->osContext_ = egl;
        if (!b->makeOffscreenCurrent(width, height)) {
            *error = "EGL cannot make its OpenGL ES context current on a " + std::to_string(width) + "x" +
                     std::to_string(height) + " pbuffer";
            return nullptr;
        }
        if (!b->init([](const char* n) { return reinterpret_cast<void*>(eglGetProcAddress(n)); }, error))
            return nullptr;
        return b;
    }
#ifdef VT_HAVE_OSMESA
    // One software context for the whole process, made on first use and kept:
    // Mesa keeps per-buffer state for a context's lifetime, and making
    // contexts over and over (every picture test) only costs time.
    static OSMesaContext shared = nullptr;
    // Kept apart from `shared`, so that a failed attempt is remembered too and not repeated for
    // each backend.
    static bool tried = false;
    if (!tried) {
        tried = true;
        const int attribs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 0,
                               OSMESA_PROFILE, OSMESA_CORE_PROFILE, OSMESA_CONTEXT_MAJOR_VERSION, 3,
                               OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
        shared = OSMesaCreateContextAttribs(attribs, nullptr);
    }
    if (!shared) {
        *error = "the software renderer (OSMesa) cannot make an OpenGL 3.3 core context";
        return nullptr;
    }
    b->osContext_ = shared;
    if (!b->makeOffscreenCurrent(width, height)) {
        *error = "the software renderer (OSMesa) cannot make its context current";
        return nullptr;
    }
    if (!b->init([](const char* n) { return reinterpret_cast<void*>(OSMesaGetProcAddress(n)); }, error))
        return nullptr;
    return b;
#else
    *error = "this build has no software renderer (OSMesa was not found when it was configured)";
    return nullptr;
#endif
}

// Loads the entry points, links the five programs, looks up their uniforms and makes the objects
// that do not depend on a frame. It stops at the first failure with *error set; the caller then
// destroys the backend, so nothing is undone here.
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
    const std::string sceneFragment = std::string(glsl::kSkyFunctions) + glsl::kSceneFragment;
    // The same sky functions go in front of both fragment shaders, so the scene and the sky pass
    // compute from one source. setSky() feeds both with the same values.
    const std::string skyFragment = std::string(glsl::kSkyFunctions) + glsl::kSkyFragment;
    sceneProgram_ = link(gl, api_, "scene", glsl::kSceneVertex, sceneFragment.c_str(), error);
    if (!sceneProgram_) return false;
    skyProgram_ = link(gl, api_, "sky", glsl::kSkyVertex, skyFragment.c_str(), error);
    if (!skyProgram_) return false;
    shadowProgram_ = link(gl, api_, "shadow", glsl::kShadowVertex, glsl::kShadowFragment, error);
    if (!shadowProgram_) return false;
    presentProgram_ = link(gl, api_, "view", glsl::kPresentVertex, glsl::kPresentFragment, error);
    if (!presentProgram_) return false;
    uiProgram_ = link(gl, api_, "interface", glsl::kUiVertex, glsl::kUiFragment, error);
    if (!uiProgram_) return false;
    auto u = [&](unsigned p, const char* n) { return gl.GetUniformLocation(p, n); };
    auto skyOf = [&](unsigned p) {
        return GLFunctions::SkyUniforms{u(p, "uHorizon"), u(p, "uZenith"), u(p, "uSunDir"), u(p, "uSunColor")};
    };
    const unsigned sp = sceneProgram_;
    // Positional: the order has to follow the members of SceneUniforms exactly, with the nested
    // sky locations last.
    gl.su = {u(sp, "uModel"),     u(sp, "uNormal"),    u(sp, "uViewProj"),   u(sp, "uShadowViewProj"),
             u(sp, "uColor"),     u(sp, "uEmissive"),  u(sp, "uShine"),      u(sp, "uSky"),
             u(sp, "uGround"),    u(sp, "uCamPos"),    u(sp, "uFog"),        u(sp, "uTex"),
             u(sp, "uUseTex"),    u(sp, "uSurfaces"),  u(sp, "uWaterLayer"), u(sp, "uTime"),
             u(sp, "uShadowMap"), u(sp, "uShadows"),   u(sp, "uShadowTexel"), skyOf(sp)};
    gl.ku = {u(skyProgram_, "uInverseViewProj"), u(skyProgram_, "uCamPos"), skyOf(skyProgram_)};
    gl.shu = {u(shadowProgram_, "uModel"), u(shadowProgram_, "uShadowViewProj")};
    gl.uu = {u(uiProgram_, "uScreen"), u(uiProgram_, "uTex"), u(uiProgram_, "uMode")};
    gl.presentView = u(presentProgram_, "uView");
    gl.GenVertexArrays(1, &emptyVao_);  // the sky and the view are drawn from the vertex number alone

    gl.GenVertexArrays(1, &uiVao_);
    gl.GenBuffers(1, &uiVbo_);
    // The vertex array records the attribute layout together with the buffer bound at the time.
    // drawInterface() later refills the same buffer object, so this layout stays valid and is
    // described once.
    gl.BindVertexArray(uiVao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // Attribute 0 reads two floats from offset 0, so the position has to stay the first member of
    // UiVertex; the other two attributes take their offsets from the struct.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, u)));
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                           reinterpret_cast<void*>(offsetof(UiVertex, color)));
    for (unsigned i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
    gl.BindVertexArray(0);

    // A single white texel, bound where a draw has no picture, so the sampler has a complete
    // texture to read and gets 1 in each channel.
    const unsigned char white[4] = {255, 255, 255, 255};
    gl.GenTextures(1, &whiteTexture_);
    gl.BindTexture(GL_TEXTURE_2D, whiteTexture_);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this setting a texture that has only
    // its base level would be incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (gl.GetError() != GL_NO_ERROR) {
        *error = "the OpenGL driver reported an error while setting up";
        return false;
    }
    Log::debug("renderer: " + driver());
    return true;
}

// Needs a current context. Either string may come back null, which is shown as a question mark.
std::string GLBackend::driver() const {
    const GLubyte* r = gl_->GetString(GL_RENDERER);
    const GLubyte* v = gl_->GetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + ", " + (v ? reinterpret_cast<const char*>(v) : "?");
}

// Packs the surface layers into one array texture, so meshes can pick a surface by layer number
// without changing textures. It is built once and kept until the backend is destroyed; trim()
// leaves it alone.
void GLBackend::makeSurfaces() {
    if (surfaces_) return;
    GLFunctions& gl = *gl_;
    const auto& layers = Surfaces::layers();
    const int n = Surfaces::kSize;
    std::vector<uint8_t> all;
    all.reserve(static_cast<size_t>(n) * n * 4 * layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const Pixels& p = Surfaces::pixels(static_cast<int>(i));
        // Layers are laid end to end in index order, as TexImage3D expects. Each has to be exactly
        // kSize by kSize in RGBA: were kSize 256, layer 2 would start at byte 524,288, and a layer
        // of another size would shift those after it.
        all.insert(all.end(), p.rgba.begin(), p.rgba.end());
    }
    gl.GenTextures(1, &surfaces_);
    gl.ActiveTexture(GL_TEXTURE0 + kUnitSurfaces);
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, n, n, static_cast<int>(layers.size()), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, all.data());
    // Mipmaps of an array shrink width and height but not the number of layers, so neighbouring
    // surfaces do not blend into each other.
    gl.GenerateMipmap(GL_TEXTURE_2D_ARRAY);
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Back to unit 0, which the other texture code takes to be the active one.
    gl.ActiveTexture(GL_TEXTURE0);
}

// Makes the depth texture and its framebuffer, or gives the existing texture new storage when the
// size changes. Calling it every frame costs nothing while the size stays the same. It leaves the
// default framebuffer bound, so the caller binds its target afterwards.
void GLBackend::makeShadowMap(int size) {
    if (shadowDepth_ && shadowSize_ == size) return;
    GLFunctions& gl = *gl_;
    if (!shadowDepth_) {
        gl.GenTextures(1, &shadowDepth_);
        gl.GenFramebuffers(1, &shadowFbo_);
    }
    shadowSize_ = size;
    gl.ActiveTexture(GL_TEXTURE0 + kUnitShadow);
    gl.BindTexture(GL_TEXTURE_2D, shadowDepth_);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Compared in the sampler, with the four neighbours blended: soft edges for one tap.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of a comparison instead of a depth: with LEQUAL it passes
    // where the tested depth is no greater than the stored one, so nothing nearer to the light
    // covers that point.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth_, 0);
    const GLenum none = GL_NONE;
    // The framebuffer has depth alone, so colour output and reading are switched off; desktop GL
    // may otherwise judge it incomplete.
    gl.DrawBuffers(1, &none);
    gl.ReadBuffer(GL_NONE);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::warning("renderer: the shadow map cannot be drawn into on this driver; no sun shadows");
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

// Frees whatever part of the view target exists, so it also serves a half-built one. `samples`
// tells whether the colour is a renderbuffer or a texture, so it has to keep the value the target
// was made with until this has run.
void GLBackend::freeViewTarget() {
    GLFunctions& gl = *gl_;
    if (view_.fbo) gl.DeleteFramebuffers(1, &view_.fbo);
    if (view_.resolveFbo) gl.DeleteFramebuffers(1, &view_.resolveFbo);
    if (view_.resolved) gl.DeleteTextures(1, &view_.resolved);
    if (view_.samples > 1) {
        if (view_.color) gl.DeleteRenderbuffers(1, &view_.color);
    } else if (view_.color) {
        gl.DeleteTextures(1, &view_.color);
    }
    if (view_.depth) gl.DeleteRenderbuffers(1, &view_.depth);
    // The failure mark outlives the reset; without it beginFrame() would try, fail and log again
    // in each frame that asks for a view target.
    bool failed = view_.failed;
    view_ = {};
    view_.failed = failed;
}

// Makes the 3D view's own target, or keeps the present one if size and sample count match. Returns
// false after a failure, and then the view is drawn straight into the frame.
bool GLBackend::makeViewTarget(int w, int h, int samples) {
    GLFunctions& gl = *gl_;
    int most = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &most);
    // Zero means no multisampling. A request for 8 on a driver that allows 4 becomes 4, and a
    // request for 1 becomes 0. The clamped number is what gets stored, so the comparison below
    // matches in the next frame and the target is not rebuilt.
    samples = samples > 1 ? std::min(samples, most) : 0;
    if (samples < 2) samples = 0;
    if (view_.fbo && view_.width == w && view_.height == h && view_.samples == samples) return true;
    freeViewTarget();
    view_.width = w;
    view_.height = h;
    view_.samples = samples;
    // A colour picture that can be sampled: linear so it stretches smoothly, clamped so its
    // borders do not pick up colour from the opposite side.
    auto texture = [&](unsigned& id) {
        gl.GenTextures(1, &id);
        gl.BindTexture(GL_TEXTURE_2D, id);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    gl.GenFramebuffers(1, &view_.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, view_.fbo);
    if (samples) {
        gl.GenRenderbuffers(1, &view_.color);
        gl.BindRenderbuffer(GL_RENDERBUFFER, view_.color);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, view_.color);
    } else {
        texture(view_.color);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view_.color, 0);
    }
    gl.GenRenderbuffers(1, &view_.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, view_.depth);
    // With zero samples this is the same as ordinary storage. Depth and colour need equal sample
    // counts for the framebuffer to be complete.
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, view_.depth);
    bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A multisampled renderbuffer cannot be read by a shader, so a plain texture of the same size
    // is added for beginInterface() to resolve into.
    if (ok && samples) {
        texture(view_.resolved);
        gl.GenFramebuffers(1, &view_.resolveFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, view_.resolveFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view_.resolved, 0);
        ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        freeViewTarget();
        view_.failed = true;
        Log::warning("renderer: the driver cannot draw the 3D view into a picture of its own; drawn straight into "
                     "the frame, without antialiasing or a resolution scale");
    }
    return ok;
}

// Chooses where the 3D view goes, by toView_: its own target or the frame. The viewport is changed
// along with it because the two may differ in size.
void GLBackend::bindViewTarget() {
    GLFunctions& gl = *gl_;
    if (toView_) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, view_.fbo);
        gl.Viewport(0, 0, view_.width, view_.height);
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, frame_.width, frame_.height);
    }
}

// Sets the state that opaque meshes are drawn with. It does not send the uniforms again: they
// belong to the program object, so the values from beginFrame() survive a switch to the shadow or
// sky program. blendedState_ has to follow the GL state here, or drawMesh() would skip a change it
// needs.
void GLBackend::useScene() {
    GLFunctions& gl = *gl_;
    gl.UseProgram(sceneProgram_);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
    blendedState_ = false;
}

namespace {
void setSky(GLFunctions& gl, const GLFunctions::SkyUniforms& u, const FrameParams& p) {
    // The light's direction is turned round to point towards the sun: light falling along (0, -1,
    // 0) gives a sun at (0, 1, 0).
    Vec3 sun = -p.lightDirection.normalized();
    // The horizon uses the clear colour, so the sky's lower edge and a frame without a sky share
    // one colour.
    gl.Uniform3f(u.horizon, p.clearColor.r, p.clearColor.g, p.clearColor.b);
    gl.Uniform3f(u.zenith, p.skyZenith.r, p.skyZenith.g, p.skyZenith.b);
    gl.Uniform3f(u.sunDir, sun.x, sun.y, sun.z);
    gl.Uniform3f(u.sunColor, p.lightColor.r, p.lightColor.g, p.lightColor.b);
}
}  // namespace

// Starts a frame: binds the context, drops textures whose pictures are gone, prepares the targets,
// clears them and sends the uniforms that stay the same for the whole scene. The order matters, as
// the helpers that make targets leave the default framebuffer bound and the final target is chosen
// after them.
void GLBackend::beginFrame(const FrameParams& p) {
    GLFunctions& gl = *gl_;
    if (offscreen_) makeOffscreenCurrent(p.width, p.height);
    forgetGoneTextures();
    frame_ = p;
    lastWidth_ = p.width;
    lastHeight_ = p.height;
    makeSurfaces();
    // Without shadows a 16 by 16 map is still kept, so the shader's shadow sampler has a real
    // depth texture behind it.
    makeShadowMap(p.shadows ? std::max(16, p.shadowSize) : 16);
    // The 3D view goes into a picture of its own when it is multisampled or
    // drawn smaller than the frame; it is put into the frame before the interface.
    toView_ = false;
    if (p.has3D && !view_.failed && (p.antialiasing > 1 || p.resolutionScale < 0.999f)) {
        // At 1280x720 with a scale of 0.5 the view is 640x360. The lower limit of 1 keeps a tiny
        // scale from asking for an empty picture.
        int w = std::max(1, static_cast<int>(std::lround(p.width * p.resolutionScale)));
        int h = std::max(1, static_cast<int>(std::lround(p.height * p.resolutionScale)));
        toView_ = makeViewTarget(w, h, p.antialiasing);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, p.width, p.height);
    gl.ClearColor(p.clearColor.r, p.clearColor.g, p.clearColor.b, 1);
    // Clearing obeys the depth mask, and beginInterface() turned it off in the frame before;
    // without this line the old depths would stay.
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (toView_) {
        bindViewTarget();
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gl.Disable(GL_CULL_FACE);
    useScene();
    // Applied right to left: the view takes world positions into camera space, then the projection
    // takes them to clip space.
    Mat4 vp = p.projection * p.view;
    gl.UniformMatrix4fv(gl.su.viewProj, 1, GL_FALSE, vp.data());
    gl.UniformMatrix4fv(gl.su.shadowViewProj, 1, GL_FALSE, p.shadowViewProj.data());
    setSky(gl, gl.su.sky2, p);
    gl.Uniform3f(gl.su.sky, p.ambientSky.r, p.ambientSky.g, p.ambientSky.b);
    gl.Uniform3f(gl.su.ground, p.ambientGround.r, p.ambientGround.g, p.ambientGround.b);
    gl.Uniform3f(gl.su.camPos, p.cameraPosition.x, p.cameraPosition.y, p.cameraPosition.z);
    gl.Uniform2f(gl.su.fog, p.fogStart, p.fogEnd);
    gl.Uniform1f(gl.su.time, p.time);
    gl.Uniform1f(gl.su.waterLayer, static_cast<float>(Surfaces::waterLayer()));
    gl.Uniform1f(gl.su.shadows, p.shadows ? 1.0f : 0.0f);
    // The width of one shadow texel in texture coordinates, 1/2048 for a map of 2048. It uses the
    // size actually made, not the one asked for.
    gl.Uniform1f(gl.su.shadowTexel, 1.0f / static_cast<float>(std::max(1, shadowSize_)));
    gl.Uniform1i(gl.su.tex, kUnitPicture);
    gl.Uniform1i(gl.su.surfaces, kUnitSurfaces);
    gl.Uniform1i(gl.su.shadowMap, kUnitShadow);
    // Bound here each frame because the functions that make these textures return early once they
    // exist. Unit 0 is active again at the end, ready for drawMesh() to bind its pictures.
    gl.ActiveTexture(GL_TEXTURE0 + kUnitSurfaces);
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
    gl.ActiveTexture(GL_TEXTURE0 + kUnitShadow);
    gl.BindTexture(GL_TEXTURE_2D, shadowDepth_);
    gl.ActiveTexture(GL_TEXTURE0);
    framed_ = true;
}

// Leaves the mesh's vertex array bound, which the draw call after it depends on, and uploads the
// data if needed. Meshes are told apart by key alone, so two with one key share buffers. A mesh
// not marked dynamic is uploaded once; a new revision of it shows only after forgetMesh() or
// trim(). The returned reference lasts until the entry is erased.
const GLBackend::GpuMesh& GLBackend::bindMesh(const Mesh& mesh) {
    GLFunctions& gl = *gl_;
    auto it = meshes_.find(mesh.key);
    const bool fresh = it == meshes_.end();
    if (fresh) {
        GpuMesh g;
        gl.GenVertexArrays(1, &g.vao);
        gl.GenBuffers(1, &g.vbo);
        gl.GenBuffers(1, &g.ibo);
        gl.BindVertexArray(g.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // The index buffer binding is stored in the vertex array, so it comes back when that array
        // is bound. The vertex buffer binding is not, which is why the upload below binds only
        // that one again.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        auto attrib = [&](unsigned i, int n, size_t offset) {
            gl.VertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
            gl.EnableVertexAttribArray(i);
        };
        attrib(0, 3, offsetof(Vertex, position));
        attrib(1, 3, offsetof(Vertex, normal));
        attrib(2, 2, offsetof(Vertex, uv));
        attrib(3, 4, offsetof(Vertex, color));
        // Two floats are read from this offset, so the shine has to stay directly behind the layer
        // in Vertex.
        attrib(4, 2, offsetof(Vertex, layer));  // the layer and the shine after it
        g.revision = mesh.revision + 1;  // uploaded below
        it = meshes_.emplace(mesh.key, g).first;
    } else {
        gl.BindVertexArray(it->second.vao);
    }
    GpuMesh& g = it->second;
    if (fresh || (mesh.dynamic && g.revision != mesh.revision)) {
        const GLenum use = mesh.dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
        gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                      mesh.vertices.data(), use);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                      mesh.indices.data(), use);
        g.count = static_cast<int>(mesh.indices.size());
        g.revision = mesh.revision;
    }
    return g;
}

// Draws one mesh with the scene program, which has to be in use with unit 0 active, as useScene()
// and beginFrame() leave them. Blend state is changed only when `blended` differs from the last
// draw, so grouping the blended meshes saves switches.
void GLBackend::drawMesh(const Mesh& mesh, const Mat4& model, const Material& mat, bool blended) {
    GLFunctions& gl = *gl_;
    const GpuMesh& g = bindMesh(mesh);
    if (blended != blendedState_) {
        blendedState_ = blended;
        if (blended) {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Blended surfaces are tested against depth but do not write it, so one does not hide
            // another drawn after it.
            gl.DepthMask(GL_FALSE);
        } else {
            gl.Disable(GL_BLEND);
            gl.DepthMask(GL_TRUE);
        }
    }
    // Normals need the inverse transpose to stay at right angles to a surface that is scaled
    // unevenly: a model stretched by 2 along x has the x part of its normals multiplied by 0.5.
    Mat4 normal = model.inverse().transposed();
    gl.UniformMatrix4fv(gl.su.model, 1, GL_FALSE, model.data());
    gl.UniformMatrix4fv(gl.su.normal, 1, GL_FALSE, normal.data());
    gl.Uniform4f(gl.su.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
    gl.Uniform3f(gl.su.emissive, mat.emissive.r, mat.emissive.g, mat.emissive.b);
    gl.Uniform1f(gl.su.shine, mat.shine);
    // Zero stands for no texture, whether none was named or it could not be loaded. The white
    // texel is then bound and uUseTex tells the shader.
    unsigned tex = mat.texture.empty() ? 0 : texture(mat.texture, false);
    gl.BindTexture(GL_TEXTURE_2D, tex ? tex : whiteTexture_);
    gl.Uniform1f(gl.su.useTex, tex ? 1.0f : 0.0f);
    gl.DrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
}

// Runs between beginFrame(), which supplies the light's matrix and the map, and endShadowPass().
// It sets the GL state directly and leaves blendedState_ alone, so drawMesh() must not be called
// before endShadowPass() has put the scene back.
void GLBackend::beginShadowPass() {
    GLFunctions& gl = *gl_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    gl.Viewport(0, 0, shadowSize_, shadowSize_);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_BLEND);
    // Pushed back a little, so lit faces do not shadow themselves.
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.5f, 3.0f);
    gl.UseProgram(shadowProgram_);
    gl.UniformMatrix4fv(gl.shu.viewProj, 1, GL_FALSE, frame_.shadowViewProj.data());
}

void GLBackend::drawShadowCaster(const Mesh& mesh, const Mat4& model) {
    GLFunctions& gl = *gl_;
    const GpuMesh& g = bindMesh(mesh);
    gl.UniformMatrix4fv(gl.shu.model, 1, GL_FALSE, model.data());
    gl.DrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
}

void GLBackend::endShadowPass() {
    GLFunctions& gl = *gl_;
    // The offset is global GL state; left on, it would also push the scene's own depths back.
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    bindViewTarget();
    useScene();
}

// Draws one triangle whose corners the vertex shader makes from the vertex number. The inverse
// matrix lets the shader turn screen positions back into world positions. The depth test is still
// the one useScene() set, and that state is put back at the end.
void GLBackend::drawSky() {
    GLFunctions& gl = *gl_;
    gl.UseProgram(skyProgram_);
    Mat4 inv = (frame_.projection * frame_.view).inverse();
    gl.UniformMatrix4fv(gl.ku.inverseViewProj, 1, GL_FALSE, inv.data());
    gl.Uniform3f(gl.ku.camPos, frame_.cameraPosition.x, frame_.cameraPosition.y, frame_.cameraPosition.z);
    setSky(gl, gl.ku.sky, frame_);
    // At the far plane, only where nothing was drawn.
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_FALSE);
    // The core profile refuses to draw without a vertex array, even when no attributes are read.
    gl.BindVertexArray(emptyVao_);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    useScene();
}

// Gives back what can be made again on demand: meshes, named textures and the font atlas.
// Programs, surfaces, the shadow map and the view target stay. Each dropped item is uploaded anew
// at its next use.
void GLBackend::trim() {
    if (offscreen_) makeOffscreenCurrent(osWidth_, osHeight_);
    for (auto& [k, m] : meshes_) {
        gl_->DeleteBuffers(1, &m.vbo);
        gl_->DeleteBuffers(1, &m.ibo);
        gl_->DeleteVertexArrays(1, &m.vao);
    }
    meshes_.clear();
    for (auto& [k, t] : textures_)
        if (t) gl_->DeleteTextures(1, &t);
    textures_.clear();
    if (fontTexture_) gl_->DeleteTextures(1, &fontTexture_);
    fontTexture_ = 0;
}

// Lets a mesh of this key be uploaded afresh at its next draw. A key that was not drawn is
// ignored.
void GLBackend::forgetMesh(const std::string& key) {
    auto it = meshes_.find(key);
    if (it == meshes_.end()) return;
    gl_->DeleteBuffers(1, &it->second.vbo);
    gl_->DeleteBuffers(1, &it->second.ibo);
    gl_->DeleteVertexArrays(1, &it->second.vao);
    meshes_.erase(it);
}

// Makes a mipmapped texture from tightly packed RGBA pixels and leaves it bound on the active
// unit. The caller owns the id.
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
    // The generation number lets most frames leave at once; the cache is walked only when it has
    // changed since the last look.
    if (madeGeneration_ == Texture2D::generation()) return;
    madeGeneration_ = Texture2D::generation();
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Only names of pictures made at run time are checked. Textures read from files stay until
        // trim() or the destructor.
        if (Texture2D::isMadeName(it->first) && !Texture2D::find(it->first)) {
            if (it->second) gl_->DeleteTextures(1, &it->second);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the GL texture for a name, uploading it at first use, or 0 if there is none. `picture`
// affects only how a missing file is logged. An upload changes the binding on the active unit, so
// callers bind the returned id themselves.
unsigned GLBackend::texture(const std::string& name, bool picture) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    if (Texture2D::isMadeName(name)) {
        // A picture made at run time (a download): uploaded while it lives.
        const Pixels* p = Texture2D::find(name);
        // This miss is not cached, so a picture that appears later under the name is found at the
        // next call.
        if (!p) return 0;
        return textures_[name] = upload(*p);
    }
    unsigned id = 0;
    // Names are asset names, not paths: nothing outside the textures folder is read.
    bool safe = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                name.find("..") == std::string::npos;
    std::string path = Engine::exists() ? Engine::current().config().assetsDir + "/textures/" + name + ".png" : "";
    int w = 0, h = 0, n = 0;
    // The final 4 makes the decoder give four channels whatever the file holds, so the data
    // matches the RGBA upload below.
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
    // A failed load is stored as 0, so the file is looked for and the message logged once, not in
    // every draw, until trim() empties the cache.
    textures_[name] = id;
    return id;
}

// Ends the 3D part and sets up for flat drawing. If the view had its own picture, it is put into
// the frame first, so the interface goes on top at full resolution, untouched by the resolution
// scale.
void GLBackend::beginInterface() {
    GLFunctions& gl = *gl_;
    if (toView_) {
        // The 3D view into the frame: resolved when multisampled, stretched when smaller.
        unsigned picture = view_.color;
        if (view_.samples) {
            // A multisampled blit has to keep its size, so resolving and stretching are two steps:
            // this copy is one to one, and the triangle drawn below does the scaling.
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, view_.fbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, view_.resolveFbo);
            gl.BlitFramebuffer(0, 0, view_.width, view_.height, 0, 0, view_.width, view_.height, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
            picture = view_.resolved;
        }
        // Binds both the read and the draw target, which also undoes the split made for the
        // resolve.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, frame_.width, frame_.height);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
        gl.UseProgram(presentProgram_);
        gl.Uniform1i(gl.presentView, 0);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, picture);
        gl.BindVertexArray(emptyVao_);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        // From here bindViewTarget() would choose the frame, since the view has already been put
        // there.
        toView_ = false;
    }
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Interface pieces cover each other in the order they are drawn, so depth is neither tested
    // nor written.
    gl.DepthMask(GL_FALSE);
    blendedState_ = true;
    gl.UseProgram(uiProgram_);
    gl.Uniform2f(gl.uu.screen, static_cast<float>(frame_.width), static_cast<float>(frame_.height));
    gl.Uniform1i(gl.uu.tex, 0);
}

// Draws one list of triangles with one texture; `pieces` hold its vertices in order. The counts
// have to add up to vertexCount, which sizes the buffer and the draw. Mode 0 is plain colour, 1
// the font's distance field, 2 a picture. A picture that cannot be loaded stays in mode 0 with the
// white texel.
void GLBackend::drawInterface(const std::vector<UiVertexSpan>& pieces, size_t vertexCount, const UiTexture& tex) {
    GLFunctions& gl = *gl_;
    int mode = 0;
    unsigned id = whiteTexture_;
    if (tex.kind == UiTexture::Kind::Font) {
        // Sent again when glyphs were made into the atlas since (they are made as first used).
        if (fontTexture_ && fontRevision_ != Font::get().revision()) {
            gl.DeleteTextures(1, &fontTexture_);
            fontTexture_ = 0;
        }
        if (!fontTexture_ && Font::get().loaded()) {
            // The revision is taken together with the atlas it describes. Text laid out later may
            // add glyphs and raise it, and the next font draw then replaces the texture.
            fontRevision_ = Font::get().revision();
            gl.GenTextures(1, &fontTexture_);
            gl.BindTexture(GL_TEXTURE_2D, fontTexture_);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                          Font::get().atlas().data());
            gl.GenerateMipmap(GL_TEXTURE_2D);  // small labels read the field of their own size
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // Without a font file there is no atlas, so the list is skipped.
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
    // One upload of the whole list, piece by piece.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(UiVertex)), nullptr, GL_STREAM_DRAW);
    // Counts vertices, not bytes: pieces of 6 and 12 vertices land at vertex 0 and vertex 6 of an
    // 18-vertex buffer.
    size_t at = 0;
    for (const UiVertexSpan& p : pieces) {
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at * sizeof(UiVertex)),
                         static_cast<GLsizeiptr>(p.count * sizeof(UiVertex)), p.data);
        at += p.count;
    }
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<int>(vertexCount));
}

// In a window this only unbinds the vertex array. Offscreen it also waits for the drawing to end
// and empties GL's error queue.
void GLBackend::endFrame() {
    gl_->BindVertexArray(0);
    if (!offscreen_) return;
    gl_->Finish();
    // GL can hold several error flags, so it is asked until none is left. Each one is counted, but
    // a code equal to the last one logged is not logged again, so an error repeated in every frame
    // gives one line.
    for (unsigned e = gl_->GetError(); e != GL_NO_ERROR; e = gl_->GetError()) {
        ++errorsSeen_;
        if (e == lastErrorLogged_) continue;
        lastErrorLogged_ = e;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", e);
        Log::warning(std::string("renderer: ") + apiName(api_) + " reported error " + code + " in a frame");
    }
}

// Copies the last frame out as RGBA, top row first, or returns false if no frame was begun. It
// reads the framebuffer bound at the time, which is the frame itself once beginInterface() has
// run.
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
    // With a height of 4, output row 0 comes from GL row 3 and output row 3 from GL row 0.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * row], &up[static_cast<size_t>(out.height - 1 - y) * row], row);
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;  // the picture is opaque
    return true;
}

namespace {
// Runs while the program's static objects are set up, so the option is known before the command
// line is read; the bool exists only to trigger that. The choice applies to backends made after
// it, as each keeps the API it was built with.
[[maybe_unused]] const bool registered = [] {
    OptionRegistry::add({"--gl", "core|es",
                         "the OpenGL to draw with, in a window and offscreen: core (3.3 core, the default) or es "
                         "(ES 3.0, as on a phone)",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             if (v == "core") GLBackend::setPreferredApi(GLApi::Core33);
                             else if (v == "es") GLBackend::setPreferredApi(GLApi::ES30);
                             else {
                                 *e = "--gl takes core or es, got '" + v + "'";
                                 return false;
                             }
                             return true;
                         }});
    return true;
}();
}  // namespace

}  // namespace engine
