/*
 * Holds an object's materials and hit flash for drawing, and enters the component with the
 * renderer while it is enabled. Flash strength is worked out from the clock on request, so nothing
 * has to be updated per frame.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/render/MeshFilter.h"
#include "platform/Time.h"
#include "platform/render/Renderer.h"

namespace engine {

VT_REGISTER(MeshRenderer, 0) {
    c.field("materials", &MeshRenderer::materials);
    c.field("isStatic", &MeshRenderer::isStatic);
    c.field("castShadows", &MeshRenderer::castShadows);
}

const Material& MeshRenderer::material() const {
    // Static because a reference to it is returned and must outlive the call.
    static const Material plain;
    return materials.empty() ? plain : materials.front();
}

void MeshRenderer::setMaterials(std::vector<Material> m) {
    materials = std::move(m);
    // A new material may move it in or out of the merged scenery.
    if (isStatic)
        if (auto* r = Renderer::instance()) r->invalidateStaticBatches();
}

void MeshRenderer::flash(GameObject& root, float seconds) {
    if (seconds <= 0) return;
    auto mark = [&](MeshRenderer* r) {
        // Overwrites a flash still running, even one that would have lasted longer.
        r->flashEnd_ = Time::time() + seconds;
        r->flashLength_ = seconds;
    };
    for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>()) mark(r);
}

float MeshRenderer::flashAmount() const {
    if (flashLength_ <= 0) return 0;
    double left = flashEnd_ - Time::time();
    // Fades linearly: with 0.06 s left of 0.15 s the result is 0.4.
    return left <= 0 ? 0.0f : clamp01(static_cast<float>(left / flashLength_));
}

MeshFilter* MeshRenderer::meshFilter() const {
    if (MeshFilter* f = filter_.get()) return f;
    // A miss is not remembered, so a MeshFilter added later is found by the next call.
    MeshFilter* f = gameObject().getComponent<MeshFilter>();
    filter_ = f;
    return f;
}

void MeshRenderer::onEnable() {
    if (auto* r = Renderer::instance()) r->add(this);
}
void MeshRenderer::onDisable() {
    if (auto* r = Renderer::instance()) r->remove(this);
}

}  // namespace engine
