/*
 * Packs printable ASCII glyphs of one TrueType font into a distance field atlas and turns strings
 * into textured triangles. The constructor reads the font and reserves a rectangle per glyph,
 * while layout has make fill a rectangle the first time its glyph is drawn. Layout can therefore
 * change the atlas, and revision_ grows with each glyph written. Measuring needs only the advances
 * and leaves the atlas alone.
 */
#include "platform/render/Font.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "platform/Log.h"

namespace engine {

namespace {
// Codes 32 to 126. A glyph's index in glyphs_ is its code minus kFirst, so 'A' (65) is at 33.
constexpr int kFirst = 32, kCount = 95;
}

Font& Font::get() {
    static Font font;
    return font;
}

// The font info keeps a pointer into ttf, so the bytes must stay unchanged and in place as long as
// info is used.
struct Font::Source {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
};

// Defined here because destroying source_ needs the complete Source type.
Font::~Font() = default;

Font::Font() : source_(std::make_unique<Source>()) {
    std::string path = std::string(VT_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char>& ttf = source_->ttf;
    ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (ttf.empty()) {
        Log::error("font: cannot read '" + path + "' (package fonts-dejavu-core); text is not drawn");
        return;
    }
    stbtt_fontinfo& info = source_->info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        Log::error("font: '" + path + "' could not be read; text is not drawn");
        return;
    }
    // A distance field per glyph: each texel holds how far it is from the
    // glyph's edge (kEdge on it), so text is sharp at any size. Here every
    // glyph gets its rectangle (the glyph's box and the field's padding round
    // it, as the field is made); the fields are made as glyphs are first used.
    scale_ = stbtt_ScaleForPixelHeight(&info, kBakedSize);
    atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    int penX = 1, penY = 1, rowHeight = 0;
    for (int c = kFirst; c < kFirst + kCount; ++c) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, c, &advance, &bearing);
        Glyph g{0, 0, 0, 0, 0, 0, static_cast<float>(advance) * scale_};
        int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&info, c, scale_, scale_, 0, 0, &ix0, &iy0, &ix1, &iy1);
        if (ix0 != ix1 && iy0 != iy1) {
            const int w = ix1 - ix0 + 2 * kPadding, h = iy1 - iy0 + 2 * kPadding;
            // Rectangles fill rows from left to right. The extra texel keeps a gap between
            // neighbours and at the atlas border, so filtering does not pick up another glyph.
            if (penX + w + 1 > kAtlasSize) {
                penX = 1;
                penY += rowHeight + 1;
                rowHeight = 0;
            }
            if (penY + h + 1 > kAtlasSize) {
                Log::error("font: the glyphs of '" + path + "' do not fit the atlas; text is not drawn");
                return;
            }
            g.x0 = static_cast<float>(penX);
            g.y0 = static_cast<float>(penY);
            g.x1 = static_cast<float>(penX + w);
            g.y1 = static_cast<float>(penY + h);
            g.xoff = static_cast<float>(ix0 - kPadding);
            g.yoff = static_cast<float>(iy0 - kPadding);
            penX += w + 1;
            rowHeight = std::max(rowHeight, h);
        } else {
            g.made = true;  // nothing to draw (a space)
        }
        // Blank glyphs are pushed too, which keeps index and code in step.
        glyphs_.push_back(g);
    }
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    ascent_ = static_cast<float>(asc) * scale_ * 0.72f;  // cap height, roughly: centres text visually
    descent_ = static_cast<float>(-desc) * scale_;
    // Set last: after an early return glyphs_ may be empty or partial, and measure and layout
    // index it only when this is true.
    loaded_ = true;
}

void Font::make(Glyph& g, int codepoint) const {
    // Marked before the attempt, so a glyph that yields no field is not tried again on every draw.
    g.made = true;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = stbtt_GetCodepointSDF(&source_->info, scale_, codepoint, kPadding, kEdge,
                                               static_cast<float>(kEdge) / kPadding, &w, &h, &xoff, &yoff);
    if (!sdf) return;
    // The field's box is the one its rectangle was given for.
    const int penX = static_cast<int>(g.x0), penY = static_cast<int>(g.y0);
    // Clamped to the reserved rectangle so the copy cannot spill into a neighbour; source rows
    // still advance by the full w.
    const int rw = std::min(w, static_cast<int>(g.x1 - g.x0)), rh = std::min(h, static_cast<int>(g.y1 - g.y0));
    for (int y = 0; y < rh; ++y)
        std::memcpy(&atlas_[static_cast<size_t>(penY + y) * kAtlasSize + penX], sdf + static_cast<size_t>(y) * w,
                    static_cast<size_t>(rw));
    stbtt_FreeSDF(sdf, nullptr);
    ++revision_;
}

float Font::measure(const std::string& text, float size) const {
    if (!loaded_) return 0;
    float s = size / kBakedSize, w = 0;
    for (unsigned char ch : text) {
        // Works on bytes, so a two-byte UTF-8 character counts as two '?'. Layout must choose the
        // same way for widths to match.
        int i = (ch >= kFirst && ch < kFirst + kCount) ? ch - kFirst : '?' - kFirst;
        w += glyphs_[static_cast<size_t>(i)].advance * s;
    }
    return w;
}

void Font::layout(const std::string& text, float x, float baseline, float size, const Color& c,
                  std::vector<UiVertex>& out) const {
    if (!loaded_) return;
    float s = size / kBakedSize;
    const float inv = 1.0f / kAtlasSize;
    for (unsigned char ch : text) {
        int i = (ch >= kFirst && ch < kFirst + kCount) ? ch - kFirst : '?' - kFirst;
        Glyph& g = glyphs_[static_cast<size_t>(i)];
        if (!g.made) make(g, kFirst + i);
        if (g.x1 > g.x0) {
            // Atlas rows run downward; screen y runs upward.
            float left = x + g.xoff * s, right = left + (g.x1 - g.x0) * s;
            // With baseline 100, s 0.5, yoff -20 and a height of 30 texels, top is 110 and bottom
            // is 95.
            float top = baseline - g.yoff * s, bottom = top - (g.y1 - g.y0) * s;
            UiVertex a{left, bottom, g.x0 * inv, g.y1 * inv, c}, b{right, bottom, g.x1 * inv, g.y1 * inv, c};
            UiVertex d{left, top, g.x0 * inv, g.y0 * inv, c}, e{right, top, g.x1 * inv, g.y0 * inv, c};
            // Two triangles sharing the diagonal a to e, both counterclockwise with y up.
            out.insert(out.end(), {a, b, e, a, e, d});
        }
        x += g.advance * s;
    }
}

}  // namespace engine
