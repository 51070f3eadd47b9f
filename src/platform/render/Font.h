// The interface font: DejaVu Sans Bold baked once with stb_truetype into a
// one-channel atlas of distance fields (a texel is kEdge on a glyph's edge,
// more inside, less outside, by kEdge / kPadding a pixel of the baked size),
// laid out into textured quads drawn sharp at any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/RenderBackend.h"

namespace engine {

class Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBakedSize = 64;  // pixel height the atlas is made at
    static constexpr int kPadding = 8;       // texels of field round each glyph
    static constexpr unsigned char kEdge = 128;
    // The shared font; loaded on first use. Without the font file (logged
    // once) text is laid out as nothing.
    static Font& get();
    bool loaded() const { return loaded_; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }  // kAtlasSize², one byte per pixel

    // Width in pixels of `text` at pixel height `size`.
    float measure(const std::string& text, float size) const;
    // Appends two triangles per glyph; (x, y) is the left end of the baseline.
    void layout(const std::string& text, float x, float baseline, float size, const Color& c,
                std::vector<UiVertex>& out) const;
    // Distance from the baseline to the top of capitals, and below, at `size`.
    float ascent(float size) const { return ascent_ * size / kBakedSize; }
    float descent(float size) const { return descent_ * size / kBakedSize; }

private:
    Font();
    struct Glyph {
        float x0, y0, x1, y1;  // atlas rectangle in pixels
        float xoff, yoff, advance;
    };
    bool loaded_ = false;
    std::vector<uint8_t> atlas_;
    std::vector<Glyph> glyphs_;  // characters 32..126
    float ascent_ = 0, descent_ = 0;
};

}  // namespace engine
