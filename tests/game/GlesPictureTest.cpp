// The game drawn as a phone draws it: the GamePlay scene through OpenGL ES
// 3.0 (Mesa's surfaceless EGL, no display) against the same frame through
// the desktop's OpenGL 3.3 core, pixel by pixel.
#include <cstdlib>
#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <stb_image.h>

#include "TestSupport.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture loadPng(const std::string& path) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
    if (!data) return {};
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
}

// The game's own assets, a fixed seed, the frame at 2 s of the third level.
std::string shoot(const std::string& api, const std::string& dir, std::string* output) {
    std::string png = dir + "/" + api + ".png", out = dir + "/" + api + ".txt";
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY LSAN_OPTIONS=suppressions=" VT_SOURCE_DIR
                      "/scripts/lsan.supp " VT_BINARY_DIR "/voltarine --verbose --seed 7 --scene GamePlay --gl " +
                      api + " --screenshot " + png + " --at 2 --data-dir " + dir + "/data-" + api + " > " + out +
                      " 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    *output = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd << "\n" << *output;
    return png;
}

}  // namespace

TEST(GlesPicture, GamePlayLooksTheSameThroughOpenGLESAsOnTheDesktop) {
    testing_support::TempDir dir;
    std::string coreOut, esOut;
    Picture core = loadPng(shoot("core", dir.path(), &coreOut));
    Picture es = loadPng(shoot("es", dir.path(), &esOut));
    // Each run drew with the path it was given, and the driver raised nothing.
    EXPECT_THAT(esOut, testing::HasSubstr("OpenGL ES 3"));
    EXPECT_THAT(coreOut, testing::Not(testing::HasSubstr("OpenGL ES")));
    EXPECT_THAT(esOut, testing::Not(testing::HasSubstr("reported error")));
    ASSERT_EQ(core.width, 1280) << coreOut;
    ASSERT_EQ(es.width, core.width) << esOut;
    ASSERT_EQ(es.height, core.height);

    // A small per-pixel tolerance, and only a sliver of pixels (edges the
    // two rasterisers may round apart) may exceed it.
    size_t far = 0;
    long total = 0;
    for (size_t i = 0; i < core.rgb.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(core.rgb[i + c]) - int(es.rgb[i + c])));
        far += d > 6;
        total += d;
    }
    const size_t pixels = core.rgb.size() / 3;
    std::set<int> colours;  // two blank frames would match as well
    for (size_t i = 0; i < es.rgb.size(); i += 3) colours.insert(es.rgb[i] << 16 | es.rgb[i + 1] << 8 | es.rgb[i + 2]);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_LE(far, pixels / 500) << "pixels differing by more than 6 of 255";
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(pixels), 1.0) << "mean difference";
}
