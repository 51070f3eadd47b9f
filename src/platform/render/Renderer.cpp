#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/GLBackend.h"
#include "platform/render/InterfacePass.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/physics/ParticleSystem.h"
#include "platform/physics/PhysicsSystem.h"

namespace engine {

VT_SYSTEM(Renderer, 900);

namespace {
// Static scenery is merged per cell of this many metres on the ground, so
// that batches out of view can be skipped while a city still needs few.
constexpr float kBatchCell = 48.0f;
// A merged batch stays within 16-bit-friendly sizes on phones.
constexpr size_t kMaxBatchVertices = 65000;

struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& vp) {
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
    bool visible(const Bounds& b) const {
        Vec3 c = b.center(), e = b.extents();
        for (const Vec4& p : planes) {
            float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
            float r = std::fabs(p.x) * e.x + std::fabs(p.y) * e.y + std::fabs(p.z) * e.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};

}  // namespace

Renderer::Renderer() : backend_(std::make_unique<NullBackend>()) {}
Renderer::~Renderer() = default;

Renderer* Renderer::instance() { return Engine::exists() ? Engine::current().system<Renderer>() : nullptr; }

namespace {
// Drawn as part of a merged static batch rather than on its own.
bool batchable(const MeshRenderer& r) {
    const Material& m = r.material();
    return r.isStatic && m.texture.empty() && m.emissive == Color::black();
}
}  // namespace

void Renderer::add(Light* l) {
    if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
void Renderer::remove(Light* l) { lights_.erase(std::remove(lights_.begin(), lights_.end(), l), lights_.end()); }

void Renderer::add(MeshRenderer* r) {
    if (index_.count(r)) return;
    looseDirty_ = true;
    index_[r] = renderers_.size();
    renderers_.push_back(r);
    if (r->isStatic) batchesDirty_ = true;
}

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
    looseDirty_ = true;
    if (r->isStatic) batchesDirty_ = true;
}

void Renderer::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullBackend>();
    batchesDirty_ = true;  // the new backend holds none of the old meshes
}

bool Renderer::startOffscreen(int width, int height, std::string* error) {
    auto b = GLBackend::createOffscreen(width, height, error);
    if (!b) return false;
    Screen::setSize(width, height);
    setBackend(std::move(b));
    return true;
}

bool Renderer::readPixels(Pixels& out) { return backend_->readPixels(out); }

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
    return writePng(path, px, error);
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
        Mesh& dst = *batches_[it->second].mesh;
        uint32_t base = static_cast<uint32_t>(dst.vertices.size());
        Mat4 normalMat = model.inverse().transposed();
        for (const Vertex& v : mesh->vertices) {
            Vertex w = v;
            w.position = model.multiplyPoint3x4(v.position);
            w.normal = normalMat.multiplyVector(v.normal).normalized();
            w.color = v.color * mat.color;
            dst.vertices.push_back(w);
            dst.bounds.add(w.position);
        }
        for (uint32_t i : mesh->indices) dst.indices.push_back(base + i);
    }
}

void Renderer::onRender() {
    // On request only: the real backend for this frame, else one that draws nothing.
    target_ = drawOnRequest_ && !frameRequested_ ? static_cast<RenderBackend*>(&skipped_) : backend_.get();
    if (target_ == backend_.get()) frameRequested_ = false;
    renderFrame();
}

void Renderer::renderFrame() {
    stats_ = {};
    Camera* cam = Camera::current();
    FrameParams fp;
    fp.width = std::max(1, Screen::width());
    fp.height = std::max(1, Screen::height());
    if (cam) {
        fp.view = cam->viewMatrix();
        fp.projection = cam->projectionMatrix();
        fp.cameraPosition = cam->transform().position();
        fp.clearColor = cam->backgroundColor;
        fp.fogEnd = cam->farClipPlane;
        fp.fogStart = cam->farClipPlane * clamp01(cam->fogStart);
    } else {
        fp.has3D = false;
        fp.clearColor = Color{0.08f, 0.09f, 0.11f, 1};
    }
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

    target_->beginFrame(fp);
    if (cam) drawScene(*cam);
    target_->beginInterface();
    queueInterface(*this, cam);
    flushInterface();
    target_->endFrame();
}

void Renderer::drawScene(const Camera& cam) {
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
        const Material* material;
        float depth;
    };
    std::vector<Item> blended;
    // Moving objects grouped by their top object: one shadow each.
    std::unordered_map<const Transform*, Bounds> shadowCasters;

    for (const Batch& b : batches_) {
        if (b.blended) continue;
        if (!frustum.visible(b.mesh->bounds)) { ++stats_.culled; continue; }
        target_->drawMesh(*b.mesh, Mat4::identity(), Material{}, false);
        ++stats_.staticBatches;
        stats_.triangles += b.mesh->triangleCount();
    }
    for (MeshRenderer* r : loose_) {
        const Material& mat = r->material();
        MeshFilter* mf = r->meshFilter();
        const Mesh* mesh = mf ? mf->sharedMesh() : nullptr;
        if (!mesh) continue;
        const Mat4& model = r->transform().localToWorld();
        Bounds wb = mesh->bounds.transformed(model);
        if (!r->isStatic && r->castShadows && !mat.blended()) {
            const Transform* top = &r->transform();
            while (top->parent()) top = top->parent();
            shadowCasters[top].add(wb);
        }
        if (!frustum.visible(wb)) { ++stats_.culled; continue; }
        if (mat.blended()) {
            blended.push_back({mesh, &model, &mat, (wb.center() - eye).sqrLength()});
            continue;
        }
        target_->drawMesh(*mesh, model, mat, false);
        ++stats_.meshDraws;
        stats_.triangles += mesh->triangleCount();
    }

    // Blob shadows: a soft dark disc under each moving object, on the ground
    // below its lowest point.
    if (!shadowCasters.empty()) {
        auto disc = proceduralMesh("disc", {1, 1, 1});
        Material shade;
        shade.color = Color{0, 0, 0, 0.32f};
        for (auto& [top, bounds] : shadowCasters) {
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
        target_->drawMesh(*it.mesh, *it.model, *it.material, true);
        ++stats_.meshDraws;
        stats_.triangles += it.mesh->triangleCount();
    }
    stats_.drawCalls = stats_.staticBatches + stats_.meshDraws + stats_.shadowDraws + stats_.particleDraws;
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
    for (auto& pm : particleMesh_) {
        pm->vertices.clear();
        pm->indices.clear();
    }
    PhysicsSystem* physics = PhysicsSystem::get();
    if (!physics) return;  // without physics nothing moves particles
    Vec3 right = cam.transform().right(), up = cam.transform().up(), back = -cam.transform().forward();
    static const ParticleRenderer defaults;  // never attached: only its field defaults are read
    for (ParticleSystem* ps : physics->particleSystems()) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        const ParticleRenderer* look = ps->gameObject().getComponent<ParticleRenderer>();
        if (look && !look->isActiveAndEnabled()) continue;
        if (!look) look = &defaults;
        Mesh& m = *particleMesh_[look->glow ? 1 : 0];
        const auto& parts = ps->particles();
        std::vector<Vec3> where = ps->worldPositions();
        for (size_t i = 0; i < parts.size() && i < where.size(); ++i) {
            float t = parts[i].lifetime > 0 ? clamp01(parts[i].age / parts[i].lifetime) : 0.0f;
            const Color &c0 = look->startColor, &c1 = look->endColor;
            Color c{lerpUnclamped(c0.r, c1.r, t), lerpUnclamped(c0.g, c1.g, t), lerpUnclamped(c0.b, c1.b, t),
                    lerpUnclamped(c0.a, c1.a, t)};
            float r = 0.5f * lerpUnclamped(look->startSize, look->endSize, t);
            if (c.a <= 0.01f || r <= 0) continue;
            uint32_t base = static_cast<uint32_t>(m.vertices.size());
            m.vertices.push_back({where[i], back, {0.5f, 0.5f}, c});
            for (int k = 0; k < 6; ++k) {
                float a = kPi / 3 * static_cast<float>(k);
                m.vertices.push_back({where[i] + right * (std::cos(a) * r) + up * (std::sin(a) * r), back, {0, 0}, c});
            }
            for (uint32_t k = 0; k < 6; ++k) {
                m.indices.push_back(base);
                m.indices.push_back(base + 1 + k);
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
        if (g) mat.emissive = Color{0.55f, 0.55f, 0.55f, 1};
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
    if (uiRuns_ == ui_.size()) ui_.emplace_back();
    UiRun& run = ui_[uiRuns_++];
    run.texture.kind = kind;
    run.texture.name = picture;
    run.pieces.clear();
    run.vertexCount = 0;
    return run;
}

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
        if (!last.kept && last.offset + last.count == from) {  // right after the last one: one piece
            last.count += n;
            return;
        }
    }
    run.pieces.push_back({nullptr, from, n});
}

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
UiTexture::Kind pictureKind(const std::string& picture) {
    return picture.empty() ? UiTexture::Kind::None : UiTexture::Kind::Picture;
}
}  // namespace

void Renderer::uiRect(float x, float y, float w, float h, const Color& c, const std::string& picture) {
    if (w <= 0 || h <= 0 || c.a <= 0) return;
    UiRun& run = uiRun(pictureKind(picture), picture);
    size_t from = uiVertices_.size();
    UiVertex a{x, y, 0, 1, c}, b{x + w, y, 1, 1, c}, d{x, y + h, 0, 0, c}, e{x + w, y + h, 1, 0, c};
    uiVertices_.insert(uiVertices_.end(), {a, b, e, a, e, d});
    ownVertices(run, from);
}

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

Renderer::TextView Renderer::TextKeyHash::view(const TextKey& k) {
    TextView v{k.text, {}};
    std::memcpy(v.v, k.v, sizeof v.v);
    return v;
}

size_t Renderer::TextKeyHash::operator()(const TextView& k) const {
    size_t h = std::hash<std::string_view>()(k.text);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(k.v);
    for (size_t i = 0; i < sizeof k.v; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    return h;
}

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
    auto it = texts_.find(look);
    if (it == texts_.end()) {
        std::vector<UiVertex> glyphs;
        float tw = f.measure(text, size);
        float left = align == 0 ? x : (align == 2 ? x + w - tw : x + (w - tw) * 0.5f);
        float baseline = y + (h - f.ascent(size)) * 0.5f;
        f.layout(text, left, baseline, size, c, glyphs);
        if (glyphs.empty()) return;
        TextKey key{text, {}};
        std::memcpy(key.v, look.v, sizeof key.v);
        it = texts_.emplace(std::move(key), std::move(glyphs)).first;
    }
    keptPiece(uiRun(UiTexture::Kind::Font, ""), it->second);
}

void Renderer::flushInterface() {
    for (size_t i = 0; i < uiRuns_; ++i) {
        const UiRun& run = ui_[i];
        if (run.vertexCount == 0) continue;
        uiSpans_.clear();
        for (const UiPiece& p : run.pieces)
            uiSpans_.push_back({p.kept ? p.kept : uiVertices_.data() + p.offset, p.count});
        target_->drawInterface(uiSpans_, run.vertexCount, run.texture);
        ++stats_.interfaceDraws;
        ++stats_.drawCalls;
    }
    uiRuns_ = 0;
    uiVertices_.clear();
    uiTransform_ = {};
    // Texts no longer drawn are let go now and then (a counter, a timer).
    if (texts_.size() > 1024) texts_.clear();
}

}  // namespace engine
