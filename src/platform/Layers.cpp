/*
 * Builds and queries the table of layer names and the bit masks that say which layers meet. A
 * table starts with one name and every pair allowed; parsing first replaces the names, then only
 * takes pairs away. That order matters, since the pair rules are looked up by the names just read.
 * Problems are collected rather than thrown, and the masks stay symmetric throughout.
 */
#include "platform/Layers.h"

namespace engine {

// All 32 masks start full, including those of layers without a name.
LayerTable::LayerTable() : names_{"Default"} { mask_.fill(~0u); }

// A linear search where the first match wins, so of two layers with the same name only the lower
// one can be found.
int LayerTable::index(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return int(i);
    return -1;
}

const std::string& LayerTable::name(int layer) const {
    // Static, so that the returned reference stays valid for a layer without a name.
    static const std::string unnamed;
    return layer >= 0 && size_t(layer) < names_.size() ? names_[size_t(layer)] : unnamed;
}

std::string LayerTable::namesList() const {
    std::string s;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (i) s += ", ";
        s += '"';
        s += names_[i];
        s += '"';
    }
    return s;
}

LayerTable LayerTable::parse(const nlohmann::json& data, const std::string& file, std::vector<std::string>& errors) {
    LayerTable t;
    if (!data.is_object()) {
        errors.push_back(file + ": expected an object with a \"layers\" list");
        return t;
    }
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "layers" && it.key() != "pairsOnlyWith")
            errors.push_back(file + ": unknown key \"" + it.key() + "\"");
    if (data.contains("layers")) {
        const auto& l = data["layers"];
        // A list of the wrong size is dropped whole and "Default" remains the only name.
        if (!l.is_array() || l.empty() || l.size() > kMaxLayers) {
            errors.push_back(file + ": \"layers\" must list 1 to 32 names");
        } else {
            std::vector<std::string> names;
            for (size_t i = 0; i < l.size(); ++i) {
                std::string n = l[i].is_string() ? l[i].get<std::string>() : std::string();
                if (n.empty()) {
                    errors.push_back(file + ": layer " + std::to_string(i) + " needs a name");
                    // The placeholder keeps the later layers at their own indexes. A name used
                    // twice is kept for the same reason.
                    n = "Layer" + std::to_string(i);
                }
                for (const auto& before : names)
                    if (before == n) errors.push_back(file + ": layer name \"" + n + "\" is used twice");
                names.push_back(n);
            }
            t.names_ = std::move(names);
        }
    }
    if (data.contains("pairsOnlyWith")) {
        const auto& p = data["pairsOnlyWith"];
        if (!p.is_object()) {
            errors.push_back(file + ": \"pairsOnlyWith\" must map layer names to lists of layer names");
            return t;
        }
        for (auto it = p.begin(); it != p.end(); ++it) {
            int a = t.index(it.key());
            if (a < 0) {
                errors.push_back(file + ": pairsOnlyWith: unknown layer \"" + it.key() + "\" (layers: " + t.namesList() +
                                 ")");
                continue;
            }
            if (!it.value().is_array()) {
                errors.push_back(file + ": pairsOnlyWith \"" + it.key() + "\" must be a list of layer names");
                continue;
            }
            // An empty list, or one with only unknown names, leaves this at 0, and the layer then
            // meets nothing.
            uint32_t allowed = 0;
            for (const auto& v : it.value()) {
                int b = v.is_string() ? t.index(v.get<std::string>()) : -1;
                if (b < 0) {
                    errors.push_back(file + ": pairsOnlyWith \"" + it.key() + "\": unknown layer " + v.dump() +
                                     " (layers: " + t.namesList() + ")");
                    continue;
                }
                allowed |= 1u << b;
            }
            // Both ways: a meets only `allowed`, and nothing outside it meets a.
            t.mask_[size_t(a)] &= allowed;
            // With Default, Hero, Sensor and Sensor: [Hero], a is 2 and allowed is binary 010.
            // Layer 2 keeps only bit 1, and every layer but Hero loses bit 2, so Sensor does not
            // meet itself either. Entries add up as restrictions: A: [B] with B: [C] leaves A
            // meeting nothing.
            for (int b = 0; b < kMaxLayers; ++b)
                if (!((allowed >> b) & 1u)) t.mask_[size_t(b)] &= ~(1u << a);
        }
    }
    return t;
}

}  // namespace engine
