#include "platform/render/Font.h"

#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "platform/Log.h"

namespace engine {

namespace {
constexpr int kFirst = 32, kCount = 95;
}

Font& Font::get() {
    static Font font;
    return font;
}

Font::Font() {
    std::string path = std::string(VT_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ttf.empty()) {
        Log::error("font: cannot read '" + path + "' (package fonts-dejavu-core); text is not drawn");
        return;
    }
    atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    std::vector<stbtt_bakedchar> baked(kCount);
    int r = stbtt_BakeFontBitmap(ttf.data(), 0, kBakedSize, atlas_.data(), kAtlasSize, kAtlasSize, kFirst, kCount,
                                 baked.data());
    if (r == 0) {
        Log::error("font: '" + path + "' could not be baked; text is not drawn");
        return;
    }
    stbtt_fontinfo info;
    stbtt_InitFont(&info, ttf.data(), 0);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    float scale = stbtt_ScaleForPixelHeight(&info, kBakedSize);
    ascent_ = static_cast<float>(asc) * scale * 0.72f;  // cap height, roughly: centres text visually
    descent_ = static_cast<float>(-desc) * scale;
    for (auto& b : baked)
        glyphs_.push_back({static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                           static_cast<float>(b.y1), b.xoff, b.yoff, b.xadvance});
    loaded_ = true;
}

float Font::measure(const std::string& text, float size) const {
    if (!loaded_) return 0;
    float s = size / kBakedSize, w = 0;
    for (unsigned char ch : text) {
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
        const Glyph& g = glyphs_[static_cast<size_t>(i)];
        if (ch != ' ') {
            // Atlas rows run downward; screen y runs upward.
            float left = x + g.xoff * s, right = left + (g.x1 - g.x0) * s;
            float top = baseline - g.yoff * s, bottom = top - (g.y1 - g.y0) * s;
            UiVertex a{left, bottom, g.x0 * inv, g.y1 * inv, c}, b{right, bottom, g.x1 * inv, g.y1 * inv, c};
            UiVertex d{left, top, g.x0 * inv, g.y0 * inv, c}, e{right, top, g.x1 * inv, g.y0 * inv, c};
            out.insert(out.end(), {a, b, e, a, e, d});
        }
        x += g.advance * s;
    }
}

}  // namespace engine
