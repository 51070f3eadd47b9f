// Draws the MeshFilter of its object with a list of materials. Procedural
// meshes have one part, drawn with material 0; the list can be replaced at
// run time (a car swaps its material slots when it is damaged).
//
// A renderer marked `isStatic` is scenery that never moves: the renderer
// merges all static scenery into a few large batches, so a whole city of
// props costs a handful of draw calls. Moving such an object after the
// scene started is not picked up until the batches are rebuilt
// (Renderer::invalidateStaticBatches()).
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"

namespace engine {

class MeshFilter;

class MeshRenderer : public Behaviour {
    VT_COMPONENT(MeshRenderer)
public:
    std::vector<Material> materials{Material{}};
    bool isStatic = false;
    bool castShadows = true;  // in the sun's shadow map, or a blob shadow under moving objects

    // A short white flash (a hit) of every renderer on `root` and below it.
    static void flash(GameObject& root, float seconds = 0.15f);
    // How white the flash makes it now, 0..1.
    float flashAmount() const;

    const std::vector<Material>& sharedMaterials() const { return materials; }
    void setMaterials(std::vector<Material> m);
    // Material 0, or a plain white one for an empty list.
    const Material& material() const;

    // The object's MeshFilter (kept between frames; looked up again once it is gone).
    MeshFilter* meshFilter() const;

    void onEnable() override;
    void onDisable() override;

private:
    mutable Ref<MeshFilter> filter_;
    double flashEnd_ = -1;
    float flashLength_ = 0;
};

}  // namespace engine
