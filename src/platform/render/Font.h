// The interface font: DejaVu Sans Bold baked with stb_truetype into a
// one-channel atlas of distance fields (a texel is kEdge on a glyph's edge,
// more inside, less outside, by kEdge / kPadding a pixel of the baked size),
// laid out into textured quads drawn sharp at any size. Every glyph has its
// place in the atlas from the start; its field is made the first time it is
// laid out (making all of them took a third of the program's start).
#pragma once

#include <cstdint>
#include <memory>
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
    ~Font();
    bool loaded() const { return loaded_; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }  // kAtlasSize², one byte per pixel
    // Counts the glyphs made into the atlas: what holds a copy of it sends it again when this changes.
    uint64_t revision() const { return revision_; }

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
        bool made = false;  // its field is in the atlas
    };
    struct Source;  // the font file, read once
    void make(Glyph& g, int codepoint) const;
    bool loaded_ = false;
    std::unique_ptr<Source> source_;
    mutable std::vector<uint8_t> atlas_;
    mutable std::vector<Glyph> glyphs_;  // characters 32..126
    mutable uint64_t revision_ = 0;
    float scale_ = 0;
    float ascent_ = 0, descent_ = 0;
};

}  // namespace engine
