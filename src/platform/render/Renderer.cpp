#include "platform/render/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/GLBackend.h"
#include "platform/render/InterfacePass.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/render/Surfaces.h"
#include "platform/physics/ParticleSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

VT_SYSTEM(Renderer, 900);

namespace {
// Static scenery is merged per cell of this many metres on the ground, so
// that batches out of view can be skipped while a city still needs few.
constexpr float kBatchCell = 48.0f;
// A merged batch stays within 16-bit-friendly sizes on phones.
constexpr size_t kMaxBatchVertices = 65000;

// The six clip planes of a view-projection matrix, taken from sums and differences of its rows. A
// point is inside when its signed distance to each plane is not negative. The planes are not
// normalised, which is enough for a test of signs but not for measuring distances.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& vp) {
        // Matrices are indexed column first, so a row is gathered across the four columns.
        auto row = [&](int r) { return Vec4{vp.m[0][r], vp.m[1][r], vp.m[2][r], vp.m[3][r]}; };
        Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        auto add = [](Vec4 a, Vec4 b, float s) { return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w}; };
        planes[0] = add(r3, r0, 1);
        planes[1] = add(r3, r0, -1);
        planes[2] = add(r3, r1, 1);
        planes[3] = add(r3, r1, -1);
        planes[4] = add(r3, r2, 1);
        planes[5] = add(r3, r2, -1);
    }
    // Tests a world-space box by its centre and half extents. It errs toward drawing: a box near a
    // corner of the view can pass all six planes and still be out of sight, but a box that reaches
    // into the view is not refused.
    bool visible(const Bounds& b) const {
        Vec3 c = b.center(), e = b.extents();
        for (const Vec4& p : planes) {
            float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
            // How far the box reaches along the plane's normal. With d = -3 and r = 2 the nearest
            // corner is still 1 outside and the box is culled; with r = 4 it reaches in.
            float r = std::fabs(p.x) * e.x + std::fabs(p.y) * e.y + std::fabs(p.z) * e.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};

}  // namespace

// Starting with the null backend means backend_ can be called before a real one is set.
Renderer::Renderer() : backend_(std::make_unique<NullBackend>()) {}
Renderer::~Renderer() = default;

Renderer* Renderer::instance() { return Engine::exists() ? Engine::current().system<Renderer>() : nullptr; }

namespace {
// Drawn as part of a merged static batch rather than on its own.
bool batchable(const MeshRenderer& r) {
    const Material& m = r.material();
    // Textured and emissive materials stay out, even on static objects; those are drawn through
    // the loose list instead. The answer must be the same in rebuildStaticBatches() and in
    // drawScene()'s loose list, or an object would be drawn twice or not at all.
    return r.isStatic && m.texture.empty() && m.emissive == Color::black();
}

// The object a moving part belongs to: its top object, below the folders
// (objects with nothing but a transform) that scenes group things in, so
// the loose crates of a "City" folder are objects of their own. A body moves
// as one: the topmost object with a rigid body is an object of its own even
// under an object with behaviours (the cars of a traffic manager).
const Transform* movingRoot(const Transform& t) {
    const Transform* root = &t;
    for (const Transform* p = &t; p; p = p->parent())
        if (p->gameObject().components().size() > 1) root = p;  // more than its transform
    if (root == &t || root->gameObject().getComponent<Rigidbody>()) return root;
    // Under a top without a body: the topmost body on the way, if any.
    const Transform* body = nullptr;
    for (const Transform* p = &t; p != root; p = p->parent())
        if (p->gameObject().components().size() > 1 && p->gameObject().getComponent<Rigidbody>()) body = p;
    return body ? body : root;
}

// A part's pose under its object's top: the product of the local poses in
// between, which comes out the same to the bit while only the top moves
// (a car driving, a robot walking with its limbs still).
Mat4 poseUnder(const Transform& part, const Transform& top) {
    Mat4 m = Mat4::identity();
    for (const Transform* t = &part; t && t != &top; t = t->parent())
        m = Mat4::trs(t->localPosition(), t->localRotation(), t->localScale()) * m;
    return m;
}

// The lowest transform that all of `parts` are under (or are).
const Transform& commonParent(const std::vector<MeshRenderer*>& parts) {
    const Transform* common = &parts.front()->transform();
    for (size_t i = 1; i < parts.size(); ++i) {
        const Transform& t = parts[i]->transform();
        while (!t.isChildOf(*common)) common = common->parent();
    }
    return *common;
}

// A vertex's shine channel beyond 1: drawn in its own colour at full
// brightness (a glowing part merged with lit ones).
constexpr float kGlow = 2;

// The lengths of a matrix's three axes: the scale it applies along each.
Vec3 axisScale(const Mat4& model) {
    return {Vec3{model.m[0][0], model.m[0][1], model.m[0][2]}.length(),
            Vec3{model.m[1][0], model.m[1][1], model.m[1][2]}.length(),
            Vec3{model.m[2][0], model.m[2][1], model.m[2][2]}.length()};
}

// Writes the position `p` through `a` and the normal `q` through `nm` (the
// inverse transpose) to `w`, the normal made unit length again.
inline void placeVertex(Vertex& w, const Vec3& p, const Vec3& q, const float (&a)[4][4], const float (&nm)[4][4]) {
    w.position = {a[0][0] * p.x + a[1][0] * p.y + a[2][0] * p.z + a[3][0],
                  a[0][1] * p.x + a[1][1] * p.y + a[2][1] * p.z + a[3][1],
                  a[0][2] * p.x + a[1][2] * p.y + a[2][2] * p.z + a[3][2]};
    Vec3 wn{nm[0][0] * q.x + nm[1][0] * q.y + nm[2][0] * q.z, nm[0][1] * q.x + nm[1][1] * q.y + nm[2][1] * q.z,
            nm[0][2] * q.x + nm[1][2] * q.y + nm[2][2] * q.z};
    float len2 = wn.x * wn.x + wn.y * wn.y + wn.z * wn.z;
    w.normal = len2 > 1e-12f ? wn * (1.0f / std::sqrt(len2)) : wn;
}

// Writes `mesh` drawn with `mat` through `model` to `out` (room for its
// vertices), the material baked into the vertices (colour, surface layer and
// its coordinates, shine), lightened toward white by `flash`. `scale` is the
// part's own scale in the world: surfaces are laid in metres of the object.
void bakeVertices(Vertex* out, const Mesh& mesh, const Mat4& model, const Vec3& scale, const Material& mat,
                  float flash) {
    Mat4 normalMat = model.inverse().transposed();
    const Surface* surface = mat.surface.empty() ? nullptr : Surfaces::find(mat.surface);
    auto scaled = [&](Vec3 p) { return Vec3{p.x * scale.x, p.y * scale.y, p.z * scale.z}; };
    const Vec3 lo = scaled(mesh.bounds.min), hi = scaled(mesh.bounds.max);
    const bool glow = !(mat.emissive == Color::black());
    Color tint = mat.color;
    if (glow) tint = Color{std::min(1.0f, mat.color.r * 0.5f + mat.emissive.r), std::min(1.0f, mat.color.g * 0.5f + mat.emissive.g),
                           std::min(1.0f, mat.color.b * 0.5f + mat.emissive.b), mat.color.a};
    if (flash > 0)
        tint = Color{lerpUnclamped(tint.r, 1, flash), lerpUnclamped(tint.g, 1, flash), lerpUnclamped(tint.b, 1, flash), tint.a};
    const float shine = glow || flash > 0.5f ? kGlow : mat.shine;
    const size_t n = mesh.vertices.size();
    const auto& a = model.m;
    const auto& nm = normalMat.m;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = mesh.vertices[i];
        Vertex& w = out[i];
        const Vec3 p = v.position, q = v.normal;
        placeVertex(w, p, q, a, nm);
        w.uv = v.uv;
        w.color = {v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a};
        w.shine = shine;
        w.layer = v.layer;
        if (surface) w.uv = Surfaces::uv(*surface, scaled(p), q, lo, hi, &w.layer);
    }
}

// Moves the baked vertices of `mesh` in `out` to a new `model`: only the
// positions and normals, what a part's pose changes (a limb swinging).
void poseVertices(Vertex* out, const Mesh& mesh, const Mat4& model) {
    Mat4 normalMat = model.inverse().transposed();
    const size_t n = mesh.vertices.size();
    const auto& a = model.m;
    const auto& nm = normalMat.m;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = mesh.vertices[i];
        Vertex& w = out[i];
        const Vec3 p = v.position, q = v.normal;
        placeVertex(w, p, q, a, nm);
    }
}

// Appends `mesh` baked as bakeVertices does to `dst`.
void appendBaked(Mesh& dst, const Mesh& mesh, const Mat4& model, const Vec3& scale, const Material& mat,
                 float flash) {
    uint32_t base = static_cast<uint32_t>(dst.vertices.size());
    dst.vertices.resize(base + mesh.vertices.size());
    bakeVertices(dst.vertices.data() + base, mesh, model, scale, mat, flash);
    dst.bounds.add(mesh.bounds.transformed(model));
    const size_t ib = dst.indices.size();
    dst.indices.resize(ib + mesh.indices.size());
    for (size_t i = 0; i < mesh.indices.size(); ++i) dst.indices[ib + i] = base + mesh.indices[i];
}

// Whether two scales differ by more than rounding.
bool scaleChanged(const Vec3& a, const Vec3& b) {
    auto off = [](float x, float y) { return std::fabs(x - y) > 1e-5f * std::max(std::fabs(x), std::fabs(y)); };
    return off(a.x, b.x) || off(a.y, b.y) || off(a.z, b.z);
}
}  // namespace

// Out-of-range settings are pulled in rather than refused: a scale of 0.3 becomes 0.5 and 16
// samples become 8.
void Renderer::setQuality(const RenderQuality& q) {
    quality_ = q;
    quality_.resolutionScale = clamp(q.resolutionScale, 0.5f, 1.0f);
    quality_.antialiasing = clampInt(q.antialiasing, 0, 8);
}

// Adding a light twice has no effect. The order of adding matters, because renderFrame() takes the
// first light that is active.
void Renderer::add(Light* l) {
    if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
// Erasing this way keeps the order of the remaining lights, and with it which of them is chosen.
void Renderer::remove(Light* l) { lights_.erase(std::remove(lights_.begin(), lights_.end(), l), lights_.end()); }

// index_ holds each renderer's place in renderers_, which makes both the duplicate check and
// remove() quick. The two must change together.
void Renderer::add(MeshRenderer* r) {
    if (index_.count(r)) return;
    looseDirty_ = true;
    index_[r] = renderers_.size();
    renderers_.push_back(r);
    if (r->isStatic) batchesDirty_ = true;
}

// Fills the gap with the last renderer instead of shifting the rest: removing B from A, B, C, D
// leaves A, D, C with D's index set to 1. The order of renderers_ is therefore not stable. A
// renderer that was never added is ignored.
void Renderer::remove(MeshRenderer* r) {
    auto it = index_.find(r);
    if (it == index_.end()) return;
    size_t i = it->second;
    index_.erase(it);
    if (i + 1 != renderers_.size()) {
        renderers_[i] = renderers_.back();
        index_[renderers_[i]] = i;
    }
    renderers_.pop_back();
    // loose_ holds plain pointers and may still contain this renderer, so it has to be rebuilt
    // before it is walked again.
    looseDirty_ = true;
    if (r->isStatic) batchesDirty_ = true;
}

// A null backend is replaced by the null drawing one, so backend_ stays callable.
void Renderer::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullBackend>();
    batchesDirty_ = true;  // the new backend holds none of the old meshes
}

void Renderer::onLowMemory() { backend_->trim(); }

// The screen size and the backend change only after the backend was made; on failure both stay as
// they were and the old backend keeps drawing.
bool Renderer::startOffscreen(int width, int height, std::string* error) {
    auto b = GLBackend::createOffscreen(width, height, error);
    if (!b) return false;
    Screen::setSize(width, height);
    setBackend(std::move(b));
    return true;
}

bool Renderer::readPixels(Pixels& out) { return backend_->readPixels(out); }

// Expects four bytes per pixel in px.rgba with no padding between rows. `error` is written without
// a check, so it must point at a string.
bool Renderer::writePng(const std::string& path, const Pixels& px, std::string* error) {
    if (px.width <= 0 || px.height <= 0) {
        *error = "there is no picture to write";
        return false;
    }
    if (!stbi_write_png(path.c_str(), px.width, px.height, 4, px.rgba.data(), px.width * 4)) {
        *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool Renderer::writeScreenshot(const std::string& path, std::string* error) {
    Pixels px;
    if (!readPixels(px)) {
        *error = std::string("the ") + backend_->name() + " backend keeps no picture (no offscreen rendering was started)";
        return false;
    }
    // A frame is opaque: written without its alpha, a quarter smaller.
    std::vector<uint8_t> rgb(static_cast<size_t>(px.width) * px.height * 3);
    // Copies three of each four bytes, dropping the alpha.
    for (size_t i = 0, n = static_cast<size_t>(px.width) * px.height; i < n; ++i)
        std::memcpy(&rgb[i * 3], &px.rgba[i * 4], 3);
    // This is a global setting of the image writer, so it also holds for later writePng() calls.
    stbi_write_png_compression_level = 9;
    if (px.width <= 0 || px.height <= 0 || !stbi_write_png(path.c_str(), px.width, px.height, 3, rgb.data(), px.width * 3)) {
        *error = px.width <= 0 ? "there is no picture to write" : "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
void Renderer::rebuildStaticBatches() {
    for (auto& b : batches_) backend_->forgetMesh(b.mesh->key);
    batches_.clear();
    batchesDirty_ = false;
    looseDirty_ = true;
    ++batchGeneration_;
    // Cell and pass to the batch being filled there.
    std::map<std::tuple<int, int, bool>, size_t> open;
    for (MeshRenderer* r : renderers_) {
        if (!batchable(*r)) continue;
        const Material& mat = r->material();
        MeshFilter* mf = r->meshFilter();
        const Mesh* mesh = mf ? mf->sharedMesh() : nullptr;
        if (!mesh) continue;
        const Mat4& model = r->transform().localToWorld();
        Vec3 c = model.multiplyPoint3x4(mesh->bounds.center());
        bool blended = mat.blended();
        auto key = std::make_tuple(static_cast<int>(std::floor(c.x / kBatchCell)),
                                   static_cast<int>(std::floor(c.z / kBatchCell)), blended);
        auto it = open.find(key);
        if (it == open.end() ||
            batches_[it->second].mesh->vertices.size() + mesh->vertices.size() > kMaxBatchVertices) {
            Batch b;
            b.mesh = std::make_shared<Mesh>();
            b.mesh->key = "static batch " + std::to_string(batchGeneration_) + "." + std::to_string(batches_.size());
            b.blended = blended;
            batches_.push_back(std::move(b));
            open[key] = batches_.size() - 1;
            it = open.find(key);
        }
        appendBaked(*batches_[it->second].mesh, *mesh, model, axisScale(model), mat, 0);
    }
}

// A skipped frame still runs all of renderFrame(), so the counters, caches and interface queue
// advance as in a drawn one.
void Renderer::onRender() {
    // On request only: the real backend for this frame, else one that draws nothing.
    target_ = drawOnRequest_ && !frameRequested_ ? static_cast<RenderBackend*>(&skipped_) : backend_.get();
    // One request pays for one drawn frame.
    if (target_ == backend_.get()) frameRequested_ = false;
    renderFrame();
}

// Builds the world-to-shadow-map matrix used both to cull the casters and, through FrameParams, by
// the backend. The light direction may have any length; a zero one is taken as straight down.
Mat4 Renderer::shadowMatrix(const Camera& cam, const Vec3& lightDir, int size) {
    // Centred ahead of the camera on the ground, where the player is, and
    // reaching kShadowReach round it; far enough back toward the sun to take
    // in tall buildings between it and the area.
    const Transform& t = cam.transform();
    Vec3 fwd = t.forward();
    Vec3 flat{fwd.x, 0, fwd.z};
    // A camera looking straight up or down has no direction along the ground, so world forward
    // stands in for it.
    flat = flat.sqrLength() > 1e-6f ? flat.normalized() : Vec3{0, 0, 1};
    // Most of the map is spent in front of the camera: with a reach of 100 the centre lies 55
    // ahead.
    Vec3 centre = t.position() + flat * (kShadowReach * 0.55f);
    centre.y = 0;
    Vec3 dir = lightDir.sqrLength() > 1e-6f ? lightDir.normalized() : Vec3{0, -1, 0};
    const float back = 160;
    // lookAt needs an up vector that is not parallel to the view, so a light from nearly straight
    // overhead uses the z axis.
    Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3::up();
    Mat4 view = Mat4::lookAt(centre - dir * back, centre, up);
    // Moved in whole texels only, so edges do not crawl as the camera moves.
    const float texel = 2 * kShadowReach / static_cast<float>(std::max(1, size));
    Vec3 c = view.multiplyPoint3x4(centre);
    float sx = std::round(c.x / texel) * texel - c.x, sy = std::round(c.y / texel) * texel - c.y;
    Mat4 proj = Mat4::orthographic(-kShadowReach + sx + c.x, kShadowReach + sx + c.x, -kShadowReach + sy + c.y,
                                   kShadowReach + sy + c.y, 1, back + kShadowReach * 2);
    return proj * view;
}

// Gathers the frame's parameters, then draws the scene and after it the interface. Without a
// camera the scene is skipped but the interface is still drawn over a plain dark colour.
void Renderer::renderFrame() {
    stats_ = {};
    ++frameNumber_;
    Camera* cam = Camera::current();
    FrameParams fp;
    // At least one pixel, so a screen with no size yet gives no empty target.
    fp.width = std::max(1, Screen::width());
    fp.height = std::max(1, Screen::height());
    fp.time = static_cast<float>(Time::time());
    if (cam) {
        fp.view = cam->viewMatrix();
        fp.projection = cam->projectionMatrix();
        fp.cameraPosition = cam->transform().position();
        fp.clearColor = cam->backgroundColor;
        fp.skyZenith = cam->skyColor;
        fp.fogEnd = cam->farClipPlane;
        // fogStart is a fraction of the far distance: 0.6 with a far plane at 800 starts the fog
        // at 480.
        fp.fogStart = cam->farClipPlane * clamp01(cam->fogStart);
        fp.antialiasing = quality_.antialiasing;
        fp.resolutionScale = quality_.resolutionScale;
    } else {
        fp.has3D = false;
        fp.sky = false;
        fp.clearColor = Color{0.08f, 0.09f, 0.11f, 1};
    }
    // Only one light is used; the rest of the list has no effect while an earlier one is active.
    Light* light = nullptr;
    for (Light* l : lights_)
        if (l->isActiveAndEnabled() && !l->isDestroyed()) { light = l; break; }
    if (light) {
        fp.lightDirection = light->direction().normalized();
        fp.lightColor = Color{light->color.r * light->intensity, light->color.g * light->intensity,
                              light->color.b * light->intensity, 1};
        fp.ambientSky = light->ambientSky;
        fp.ambientGround = light->ambientGround;
    } else {
        Light defaults;  // never attached: only its field defaults are read
        fp.lightDirection = Vec3{0.35f, -1.0f, 0.55f}.normalized();
        fp.lightColor = defaults.color;
        fp.ambientSky = defaults.ambientSky;
        fp.ambientGround = defaults.ambientGround;
    }
    // The sun casts shadows when the quality has them and it stands above the horizon.
    fp.shadows = cam && light && quality_.shadows && fp.lightDirection.y < -0.05f;
    // The direction is normalised by now, so the -0.05 above stands for a sun about 3 degrees over
    // the horizon; lower than that, the blob shadows take over.
    if (fp.shadows) fp.shadowViewProj = shadowMatrix(*cam, fp.lightDirection, fp.shadowSize);

    target_->beginFrame(fp);
    if (cam) drawScene(*cam, fp);
    target_->beginInterface();
    // Queueing has to come before the flush, which sends everything gathered since the last one
    // and then empties the queue.
    queueInterface(*this, cam);
    flushInterface();
    target_->endFrame();
}

void Renderer::buildGroup(Group& g) {
    if (g.built) return;
    g.built = true;
    uint64_t id = g.top->handle().key();
    KeptGroupMesh& kept = groupMeshes_[id];
    if (!kept.mesh) {
        kept.mesh = std::make_shared<Mesh>();
        kept.mesh->key = "moving object " + std::to_string(id);
        kept.mesh->dynamic = true;
    }
    kept.lastFrame = frameNumber_;
    g.mesh = kept.mesh;
    Mesh& m = *kept.mesh;
    // The parts are merged in the space of the lowest object that holds them
    // all (the object's top, or the figure of a character that sways as a
    // whole) and drawn through its pose, so what moves as a whole is not
    // merged again. While the parts and their meshes stay the same, a part
    // that moved in that space (a limb) has only its vertices' positions and
    // normals written over, and one whose material or flash changed only its
    // own vertices baked.
    const Transform& space = *g.space;
    const Vec3 spaceScale = space.lossyScale();
    // One pass over the parts as merged; a part that is not the one merged
    // in its place (parts came, went or changed their mesh) ends it, and the
    // whole object is merged again below.
    if (!m.vertices.empty() && kept.space == &space && kept.spaceScale == spaceScale &&
        g.parts.size() == kept.parts.size()) {
        bool same = true, changed = false;
        size_t base = 0, written = 0;
        for (size_t i = 0; i < g.parts.size() && same; ++i) {
            MeshRenderer* r = g.parts[i];
            const Mesh* mesh = g.meshes[i];
            PartState& k = kept.parts[i];
            if (k.renderer != r || k.mesh != mesh || k.revision != mesh->revision ||
                k.vertexCount != mesh->vertices.size()) {
                same = false;
                break;
            }
            Vertex* out = m.vertices.data() + base;
            base += mesh->vertices.size();
            // The local poses on the way up to the space as they were: the
            // part has not moved in it (most parts of most objects, most frames).
            bool moved = false;
            LocalPose* chain = kept.chain.data() + k.chainBegin;
            const Transform* t = &r->transform();
            uint32_t c = 0;
            for (; t != &space && c < k.chainCount; t = t->parent(), ++c)
                if (!chain[c].same(*t)) {
                    chain[c] = LocalPose::of(*t);
                    moved = true;
                }
            if (t != &space || c != k.chainCount) {
                same = false;  // re-parented within the object
                break;
            }
            Mat4 pose = k.model;
            if (moved) {
                pose = poseUnder(r->transform(), space);
                moved = std::memcmp(k.model.m, pose.m, sizeof pose.m) != 0;
            }
            const Material& mat = r->material();
            const float flash = r->flashAmount();
            // A surface is laid by the part's scale: a part that changed its
            // size is baked again.
            if (k.flash != flash || !(k.material == mat) ||
                (moved && !mat.surface.empty() && scaleChanged(axisScale(pose), axisScale(k.model)))) {
                k.model = pose;
                k.material = mat;
                k.flash = flash;
                bakeVertices(out, *mesh, pose, Vec3::scale(axisScale(pose), spaceScale), mat, flash);
                written += mesh->vertices.size();
                changed = true;
            } else if (moved) {
                k.model = pose;
                poseVertices(out, *mesh, pose);
                written += mesh->vertices.size();
                changed = true;
            }
        }
        if (same) {
            if (changed) {
                m.bounds = {};
                for (const PartState& p : kept.parts) m.bounds.add(p.mesh->bounds.transformed(p.model));
                ++m.revision;
            }
            stats_.movedVertices += written;
            return;
        }
    }
    kept.parts.clear();
    kept.chain.clear();
    kept.space = &space;
    kept.spaceScale = spaceScale;
    for (size_t i = 0; i < g.parts.size(); ++i)
        if (MeshRenderer* r = g.parts[i]; const Mesh* mesh = g.meshes[i]) {
            const uint32_t begin = static_cast<uint32_t>(kept.chain.size());
            for (const Transform* t = &r->transform(); t != &space; t = t->parent()) kept.chain.push_back(LocalPose::of(*t));
            kept.parts.push_back({r, mesh, poseUnder(r->transform(), space), r->material(), r->flashAmount(),
                                  mesh->revision, mesh->vertices.size(), begin,
                                  static_cast<uint32_t>(kept.chain.size()) - begin});
        }
    m.vertices.clear();
    m.indices.clear();
    m.bounds = {};
    for (const PartState& p : kept.parts)
        appendBaked(m, *p.mesh, p.model, Vec3::scale(axisScale(p.model), spaceScale), p.material, p.flash);
    stats_.movedVertices += m.vertices.size();
    ++m.revision;
}

void Renderer::drawScene(const Camera& cam, FrameParams& fp) {
    if (batchesDirty_) rebuildStaticBatches();
    if (looseDirty_) {
        loose_.clear();
        for (MeshRenderer* r : renderers_)
            if (!batchable(*r)) loose_.push_back(r);
        looseDirty_ = false;
    }
    Frustum frustum(cam.projectionMatrix() * cam.viewMatrix());
    Vec3 eye = cam.transform().position();

    struct Item {
        const Mesh* mesh;
        const Mat4* model;
        Material material;
        float depth;
        bool castsShadow;
        Bounds bounds;
    };
    std::vector<Item> blended, single;
    // Moving objects by their top object: their opaque parts are merged, and
    // each gets one blob shadow without the shadow map.
    // The groups keep their room between frames (a frame's groups are the
    // first `groupCount` of them), and are found by their top object in an
    // open-addressed table sized for this frame's parts.
    size_t groupCount = 0;
    const size_t slots = std::bit_ceil(std::max<size_t>(16, loose_.size() * 2));
    groupSlots_.assign(slots, GroupSlot{});
    auto groupFor = [&](const GameObject* top) -> Group& {
        size_t i = (uint64_t(reinterpret_cast<uintptr_t>(top)) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots));
        for (;; ++i) {
            GroupSlot& slot = groupSlots_[i & (slots - 1)];
            if (slot.top == top) return groups_[slot.group];
            if (slot.top) continue;
            if (groupCount == groups_.size()) groups_.emplace_back();
            Group& g = groups_[groupCount];
            g.top = top;
            g.parts.clear();
            g.meshes.clear();
            g.bounds = {};
            g.castsShadow = false;
            g.built = false;
            g.mesh.reset();
            g.space = nullptr;
            slot = {top, groupCount++};
            return g;
        }
    };
    // Blob shadows only where there is no shadow map.
    std::unordered_map<const Transform*, Bounds> blobCasters;

    for (MeshRenderer* r : loose_) {
        const Material& mat = r->material();
        MeshFilter* mf = r->meshFilter();
        const Mesh* mesh = mf ? mf->sharedMesh() : nullptr;
        if (!mesh) continue;
        const Transform* top = movingRoot(r->transform());
        if (fp.shadows && !mat.blended() && mat.texture.empty()) {
            // A part of a moving object: its bounds come with its object's below.
            Group& g = groupFor(&top->gameObject());
            g.parts.push_back(r);
            g.meshes.push_back(mesh);
            g.castsShadow = g.castsShadow || r->castShadows;
            continue;
        }
        const Mat4& model = r->transform().localToWorld();
        Bounds wb = mesh->bounds.transformed(model);
        if (!fp.shadows && !r->isStatic && r->castShadows && !mat.blended()) blobCasters[top].add(wb);
        if (mat.blended()) {
            if (!frustum.visible(wb)) { ++stats_.culled; continue; }
            blended.push_back({mesh, &model, mat, (wb.center() - eye).sqrLength(), false, wb});
            continue;
        }
        if (!mat.texture.empty()) {
            // A picture file: drawn on its own with its texture.
            Material m = mat;
            if (float f = r->flashAmount(); f > 0) m.emissive = Color{f, f, f, 1};
            single.push_back({mesh, &model, m, 0, r->castShadows, wb});
            continue;
        }
        Group& g = groupFor(&top->gameObject());
        g.parts.push_back(r);
        g.meshes.push_back(mesh);
        g.bounds.add(wb);
        g.castsShadow = g.castsShadow || r->castShadows;
    }
    // Each moving object's space, and its bounds where they were not taken
    // part by part: those of its mesh as merged in the last frame, through
    // the space's pose, widened by what a limb may have moved since (a part
    // drawn this frame is merged again before it is drawn). An object not
    // drawn in the last frame, or made of one part, takes its parts' bounds.
    for (size_t gi = 0; gi < groupCount; ++gi) {
        Group& g = groups_[gi];
        g.space = &commonParent(g.parts);
        if (!fp.shadows) continue;
        auto kept = groupMeshes_.find(g.top->handle().key());
        if (g.parts.size() > 1 && kept != groupMeshes_.end() && kept->second.space == g.space &&
            kept->second.lastFrame == frameNumber_ - 1 && kept->second.parts.size() == g.parts.size() &&
            !kept->second.mesh->vertices.empty()) {
            Bounds b = kept->second.mesh->bounds.transformed(g.space->localToWorld());
            constexpr float kReach = 0.5f;  // metres a limb may move in a frame
            b.min = b.min - Vec3{kReach, kReach, kReach};
            b.max = b.max + Vec3{kReach, kReach, kReach};
            g.bounds = b;
        } else {
            for (size_t i = 0; i < g.parts.size(); ++i)
                g.bounds.add(g.meshes[i]->bounds.transformed(g.parts[i]->transform().localToWorld()));
        }
    }

    // The sun's shadow map: what casts shadows within its reach.
    if (fp.shadows) {
        Frustum sun(fp.shadowViewProj);
        target_->beginShadowPass();
        auto cast = [&](const Mesh& m, const Mat4& model) {
            target_->drawShadowCaster(m, model);
            ++stats_.shadowDraws;
            stats_.triangles += m.triangleCount();
        };
        for (const Batch& b : batches_)
            if (!b.blended && sun.visible(b.mesh->bounds)) cast(*b.mesh, Mat4::identity());
        for (size_t gi = 0; gi < groupCount; ++gi)
            if (Group& g = groups_[gi]; g.castsShadow && sun.visible(g.bounds)) {
                if (g.parts.size() == 1) {
                    cast(*g.meshes[0], g.parts[0]->transform().localToWorld());
                    continue;
                }
                buildGroup(g);
                cast(*g.mesh, g.space->localToWorld());
            }
        for (const Item& it : single)
            if (it.castsShadow && sun.visible(it.bounds)) cast(*it.mesh, *it.model);
        target_->endShadowPass();
    }

    for (const Batch& b : batches_) {
        if (b.blended) continue;
        if (!frustum.visible(b.mesh->bounds)) { ++stats_.culled; continue; }
        target_->drawMesh(*b.mesh, Mat4::identity(), Material{}, false);
        ++stats_.staticBatches;
        stats_.triangles += b.mesh->triangleCount();
    }
    for (size_t gi = 0; gi < groupCount; ++gi) {
        Group& g = groups_[gi];
        if (!frustum.visible(g.bounds)) { ++stats_.culled; continue; }
        if (g.parts.size() == 1) {
            // Nothing to merge (a shot, a crate): drawn as it is.
            const MeshRenderer& r = *g.parts[0];
            const Mesh& mesh = *r.meshFilter()->sharedMesh();
            Material m = r.material();
            if (float f = r.flashAmount(); f > 0) m.emissive = Color{f, f, f, 1};
            target_->drawMesh(mesh, r.transform().localToWorld(), m, false);
            ++stats_.meshDraws;
            stats_.triangles += mesh.triangleCount();
            continue;
        }
        buildGroup(g);
        target_->drawMesh(*g.mesh, g.space->localToWorld(), Material{}, false);
        ++stats_.meshDraws;
        stats_.triangles += g.mesh->triangleCount();
    }
    for (const Item& it : single) {
        if (!frustum.visible(it.bounds)) { ++stats_.culled; continue; }
        target_->drawMesh(*it.mesh, *it.model, it.material, false);
        ++stats_.meshDraws;
        stats_.triangles += it.mesh->triangleCount();
    }
    // Meshes of objects not drawn for a while are let go.
    for (auto it = groupMeshes_.begin(); it != groupMeshes_.end();) {
        if (frameNumber_ - it->second.lastFrame > 30) {
            backend_->forgetMesh(it->second.mesh->key);
            it = groupMeshes_.erase(it);
        } else {
            ++it;
        }
    }

    if (fp.sky) {
        target_->drawSky();
        ++stats_.skyDraws;
    }

    // Blob shadows without the shadow map: a soft dark disc under each moving
    // object, on the ground below its lowest point.
    if (!fp.shadows && !blobCasters.empty()) {
        static const std::shared_ptr<const Mesh> disc = proceduralMesh("disc", {1, 1, 1});  // not looked up by name each frame
        Material shade;
        shade.color = Color{0, 0, 0, 0.32f};
        for (auto& [top, bounds] : blobCasters) {
            Vec3 e = bounds.extents();
            float d = std::max(0.4f, 2.2f * std::max(e.x, e.z));
            Bounds sb;
            Vec3 c = bounds.center();
            sb.add({c.x - d / 2, bounds.min.y, c.z - d / 2});
            sb.add({c.x + d / 2, bounds.min.y + 0.05f, c.z + d / 2});
            if (!frustum.visible(sb)) continue;
            Mat4 m = Mat4::trs({c.x, bounds.min.y + 0.03f, c.z}, Quat::identity(), {d, 1, d});
            target_->drawMesh(*disc, m, shade, true);
            ++stats_.shadowDraws;
            stats_.triangles += disc->triangleCount();
        }
    }

    for (const Batch& b : batches_) {
        if (!b.blended) continue;
        if (!frustum.visible(b.mesh->bounds)) { ++stats_.culled; continue; }
        target_->drawMesh(*b.mesh, Mat4::identity(), Material{}, true);
        ++stats_.staticBatches;
        stats_.triangles += b.mesh->triangleCount();
    }
    drawParticles(cam);
    std::sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    for (const Item& it : blended) {
        target_->drawMesh(*it.mesh, *it.model, it.material, true);
        ++stats_.meshDraws;
        stats_.triangles += it.mesh->triangleCount();
    }
    stats_.drawCalls =
        stats_.staticBatches + stats_.meshDraws + stats_.shadowDraws + stats_.particleDraws + stats_.skyDraws;
}

void Renderer::drawParticles(const Camera& cam) {
    // Every live particle of the frame as a small camera-facing hexagon, in
    // two meshes and at most two draws (glowing and lit); colours and sizes
    // run over each particle's life.
    for (int g = 0; g < 2; ++g)
        if (!particleMesh_[g]) {
            particleMesh_[g] = std::make_shared<Mesh>();
            particleMesh_[g]->key = g ? "particles glowing" : "particles lit";
            particleMesh_[g]->dynamic = true;
        }
    // Emptied before the early return below, so particles of an earlier frame do not linger.
    for (auto& pm : particleMesh_) {
        pm->vertices.clear();
        pm->indices.clear();
        ++pm->revision;
    }
    PhysicsSystem* physics = PhysicsSystem::get();
    if (!physics) return;  // without physics nothing moves particles
    // The camera's own axes span each hexagon, which makes it face the view; the normal points
    // back toward the camera.
    Vec3 right = cam.transform().right(), up = cam.transform().up(), back = -cam.transform().forward();
    static const ParticleRenderer defaults;  // never attached: only its field defaults are read
    for (ParticleSystem* ps : physics->particleSystems()) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        const ParticleRenderer* look = ps->gameObject().getComponent<ParticleRenderer>();
        if (look && !look->isActiveAndEnabled()) continue;
        // A system without a look of its own is still drawn, with the defaults; one whose look is
        // disabled is not.
        if (!look) look = &defaults;
        Mesh& m = *particleMesh_[look->glow ? 1 : 0];
        const auto& parts = ps->particles();
        std::vector<Vec3> where = ps->worldPositions();
        // Stops at the shorter of the two lists, so a particle without a position is left out.
        for (size_t i = 0; i < parts.size() && i < where.size(); ++i) {
            // Runs from 0 at birth to 1 at the end of life; a lifetime of zero stays at the start
            // values instead of dividing by zero.
            float t = parts[i].lifetime > 0 ? clamp01(parts[i].age / parts[i].lifetime) : 0.0f;
            const Color &c0 = look->startColor, &c1 = look->endColor;
            Color c{lerpUnclamped(c0.r, c1.r, t), lerpUnclamped(c0.g, c1.g, t), lerpUnclamped(c0.b, c1.b, t),
                    lerpUnclamped(c0.a, c1.a, t)};
            // Sizes are diameters: at age 1 of 4, going from 0.4 to 0.8, the size is 0.5 and the
            // radius 0.25.
            float r = 0.5f * lerpUnclamped(look->startSize, look->endSize, t);
            if (c.a <= 0.01f || r <= 0) continue;
            uint32_t base = static_cast<uint32_t>(m.vertices.size());
            // Glowing particles are their own colour at full strength (fire stays orange).
            const float shine = look->glow ? kGlow : -1;
            // The centre comes first, followed by six corners 60 degrees apart: seven vertices and
            // six triangles per particle.
            m.vertices.push_back({where[i], back, {0.5f, 0.5f}, c, -1, shine});
            for (int k = 0; k < 6; ++k) {
                float a = kPi / 3 * static_cast<float>(k);
                m.vertices.push_back({where[i] + right * (std::cos(a) * r) + up * (std::sin(a) * r), back, {0, 0}, c, -1, shine});
            }
            for (uint32_t k = 0; k < 6; ++k) {
                m.indices.push_back(base);
                m.indices.push_back(base + 1 + k);
                // The last triangle wraps round to the first corner: for k = 5 the index is base +
                // 1 again.
                m.indices.push_back(base + 1 + (k + 1) % 6);
            }
            ++stats_.particles;
        }
    }
    for (int g = 0; g < 2; ++g) {
        const Mesh& m = *particleMesh_[g];
        if (m.indices.empty()) continue;
        Material mat;
        mat.transparent = true;
        target_->drawMesh(m, Mat4::identity(), mat, true);
        ++stats_.particleDraws;
        stats_.triangles += m.triangleCount();
    }
}

// ---------------------------------------------------------------------------
Renderer::UiRun& Renderer::uiRun(UiTexture::Kind kind, const std::string& picture) {
    if (uiRuns_ > 0) {
        UiRun& last = ui_[uiRuns_ - 1];
        if (last.texture.kind == kind && last.texture.name == picture) return last;
    }
    // uiRuns_ counts the runs in use; those beyond it are left from earlier frames and are reused
    // with the memory they hold.
    if (uiRuns_ == ui_.size()) ui_.emplace_back();
    UiRun& run = ui_[uiRuns_++];
    run.texture.kind = kind;
    run.texture.name = picture;
    run.pieces.clear();
    run.vertexCount = 0;
    return run;
}

// Books the vertices from `from` to the end of uiVertices_ into the run, after applying the
// current transform to them in place. The caller must have appended them just before, so that none
// is transformed twice.
void Renderer::ownVertices(UiRun& run, size_t from) {
    size_t n = uiVertices_.size() - from;
    if (n == 0) return;
    if (!uiTransform_.identity())
        for (size_t i = from; i < uiVertices_.size(); ++i) {
            Vec2 p = uiTransform_.apply({uiVertices_[i].x, uiVertices_[i].y});
            uiVertices_[i].x = p.x;
            uiVertices_[i].y = p.y;
        }
    run.vertexCount += n;
    if (!run.pieces.empty()) {
        UiPiece& last = run.pieces.back();
        // Two rectangles in a row make one piece: the first covers 0 to 6, the second starts at 6,
        // and the count becomes 12.
        if (!last.kept && last.offset + last.count == from) {  // right after the last one: one piece
            last.count += n;
            return;
        }
    }
    // An offset is stored instead of a pointer, as uiVertices_ may still move while it grows this
    // frame.
    run.pieces.push_back({nullptr, from, n});
}

// Queues triangles without copying them when no transform is set. The piece then points into
// `tris`, which has to stay alive and unchanged until flushInterface() has run.
void Renderer::keptPiece(UiRun& run, const std::vector<UiVertex>& tris) {
    if (!uiTransform_.identity()) {  // turned or scaled: these vertices are this frame's own
        size_t from = uiVertices_.size();
        uiVertices_.insert(uiVertices_.end(), tris.begin(), tris.end());
        ownVertices(run, from);
        return;
    }
    run.pieces.push_back({tris.data(), 0, tris.size()});
    run.vertexCount += tris.size();
}

namespace {
// An empty name means plain colour without a texture.
UiTexture::Kind pictureKind(const std::string& picture) {
    return picture.empty() ? UiTexture::Kind::None : UiTexture::Kind::Picture;
}
}  // namespace

// Queues two triangles. A rectangle with no size or no opacity adds nothing, and does not break up
// the current run either.
void Renderer::uiRect(float x, float y, float w, float h, const Color& c, const std::string& picture) {
    if (w <= 0 || h <= 0 || c.a <= 0) return;
    UiRun& run = uiRun(pictureKind(picture), picture);
    size_t from = uiVertices_.size();
    // y goes up while picture rows go down, so the bottom corners take v = 1 and the top ones v =
    // 0.
    UiVertex a{x, y, 0, 1, c}, b{x + w, y, 1, 1, c}, d{x, y + h, 0, 0, c}, e{x + w, y + h, 1, 0, c};
    uiVertices_.insert(uiVertices_.end(), {a, b, e, a, e, d});
    ownVertices(run, from);
}

// Copies the triangles, so the caller may reuse or drop its list right away; uiKeptTriangles() is
// for lists that outlive the frame.
void Renderer::uiTriangles(const std::vector<UiVertex>& tris, const std::string& picture) {
    if (tris.empty()) return;
    UiRun& run = uiRun(pictureKind(picture), picture);
    size_t from = uiVertices_.size();
    uiVertices_.insert(uiVertices_.end(), tris.begin(), tris.end());
    ownVertices(run, from);
}

void Renderer::uiKeptTriangles(const std::vector<UiVertex>& tris, const std::string& picture) {
    if (tris.empty()) return;
    keptPiece(uiRun(pictureKind(picture), picture), tris);
}

// Shows a stored key in the form used for lookups, so that finding a text does not have to build a
// string.
Renderer::TextView Renderer::TextKeyHash::view(const TextKey& k) {
    TextView v{k.text, {}};
    std::memcpy(v.v, k.v, sizeof v.v);
    return v;
}

size_t Renderer::TextKeyHash::operator()(const TextView& k) const {
    return std::hash<std::string_view>()(k.text) ^ hashFloats(k.v, sizeof k.v / sizeof k.v[0]);
}

// The numbers are compared as raw bytes, so a text is found again only with exactly the same
// place, size, colour and alignment.
bool Renderer::TextKeyEqual::operator()(const TextView& a, const TextView& b) const {
    return a.text == b.text && std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

void Renderer::uiText(const std::string& text, float x, float y, float w, float h, float size, const Color& c,
                      int align) {
    Font& f = Font::get();
    if (!f.loaded() || text.empty() || size <= 0 || c.a <= 0) return;
    // The same labels are drawn at the same places frame after frame: their
    // glyphs are laid out once and kept.
    const TextView look{text, {x, y, w, h, size, c.r, c.g, c.b, c.a, static_cast<float>(align)}};
    // Colour and place are part of the key, so a text that fades or slides adds an entry for each
    // step; flushInterface() keeps the table from growing without end.
    auto it = texts_.find(look);
    if (it == texts_.end()) {
        std::vector<UiVertex> glyphs;
        float tw = f.measure(text, size);
        // For a text 80 wide in a box at x = 100 of width 200, align 0 starts at 100, align 2 at
        // 220 and other values centre it at 160.
        float left = align == 0 ? x : (align == 2 ? x + w - tw : x + (w - tw) * 0.5f);
        // Centres by the ascent alone: in a box 40 high with an ascent of 20, the baseline sits 10
        // above the bottom edge.
        float baseline = y + (h - f.ascent(size)) * 0.5f;
        f.layout(text, left, baseline, size, c, glyphs);
        // A text that yields no glyphs is not kept, so it is laid out anew at each call.
        if (glyphs.empty()) return;
        TextKey key{text, {}};
        std::memcpy(key.v, look.v, sizeof key.v);
        it = texts_.emplace(std::move(key), std::move(glyphs)).first;
    }
    keptPiece(uiRun(UiTexture::Kind::Font, ""), it->second);
}

// Sends the runs in the order they were queued, later ones over earlier ones, one draw for each
// run that has vertices.
void Renderer::flushInterface() {
    for (size_t i = 0; i < uiRuns_; ++i) {
        const UiRun& run = ui_[i];
        if (run.vertexCount == 0) continue;
        uiSpans_.clear();
        // Offsets become pointers only now, when uiVertices_ no longer grows.
        for (const UiPiece& p : run.pieces)
            uiSpans_.push_back({p.kept ? p.kept : uiVertices_.data() + p.offset, p.count});
        target_->drawInterface(uiSpans_, run.vertexCount, run.texture);
        ++stats_.interfaceDraws;
        ++stats_.drawCalls;
    }
    // Runs are forgotten by count alone, keeping their memory for the next frame. This and the
    // clearing of texts_ below must follow the draws, since the pieces point into uiVertices_ and
    // into the kept texts.
    uiRuns_ = 0;
    uiVertices_.clear();
    // A transform set for one frame does not carry over into the next.
    uiTransform_ = {};
    // Texts no longer drawn are let go now and then (a counter, a timer).
    if (texts_.size() > 1024) texts_.clear();
}

}  // namespace engine
