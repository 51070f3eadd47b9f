/*
 * Makes one-colour, fully opaque PNG files in memory for the test server to hand out, with a
 * private static copy of the stb image writer compiled into this unit.
 */
#include "WebTestSupport.h"

#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace web_tests {

std::string pngBytes(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    // Four bytes a pixel, so 3 x 2 takes 24; the cast comes first so that the product is worked
    // out in size_t.
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

}  // namespace web_tests
