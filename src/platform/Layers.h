// Object layers. Every object is on one of up to 32 layers (0, "Default",
// unless its data says otherwise). assets/layers.json names the layers and
// says which of them pair in the physics world:
//
//   {"layers": ["Default", "Hero", "Sensor"],
//    "pairsOnlyWith": {"Sensor": ["Hero"]}}
//
// A layer listed under "pairsOnlyWith" meets only the layers listed for it
// (and the rule works both ways); every other pair of layers meets. A
// missing file means one layer, "Default", meeting everything.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class LayerTable {
public:
    static constexpr int kMaxLayers = 32;

    LayerTable();
    // Reads the file's contents; problems are appended to `errors` (naming
    // `file` and the entry), and what could be read is kept.
    static LayerTable parse(const nlohmann::json& data, const std::string& file, std::vector<std::string>& errors);

    // The layer named `name`, or -1.
    int index(std::string_view name) const;
    const std::string& name(int layer) const;
    // Every layer named in order, for messages.
    std::string namesList() const;
    // Whether colliders on layers a and b meet (layers outside 0..31 meet nothing).
    bool pairs(int a, int b) const {
        if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
        return (mask_[size_t(a)] >> b) & 1u;
    }
    // The layers `layer` meets, as bits.
    uint32_t mask(int layer) const { return layer < 0 || layer >= kMaxLayers ? 0u : mask_[size_t(layer)]; }

private:
    std::vector<std::string> names_;
    std::array<uint32_t, kMaxLayers> mask_;
};

}  // namespace engine
