// The program's --screenshot run: headless, no display, a PNG of the frame at --at.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>

#include "TestSupport.h"

namespace {

// What one run of the game leaves behind for a test to check.
struct GameRun {
    // The exit code, or -1 when the process did not exit by itself, a value no real exit code can
    // match.
    int status;
    // Standard output and standard error together, in the order they were written to the one file.
    std::string output;
};

// Both strings go into a shell command unquoted, so neither may hold spaces or shell characters
// that are not meant as such. The folder must exist already, because the shell opens out.txt in it
// before the game starts.
GameRun runGame(const std::string& args, const std::string& dir) {
    std::string out = dir + "/out.txt";
    // No display variables: the run must not need one.
    // In sanitized builds the game itself is checked too, less the software renderer's own allocations.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY LSAN_OPTIONS=suppressions=" VT_SOURCE_DIR "/scripts/lsan.supp " + std::string(VT_BINARY_DIR) + "/voltarine " + args +
                      " --data-dir " + dir + "/data > " + out + " 2>&1";
    // The call returns only when the command has ended, so the output file is complete when it is
    // read below.
    int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // system() gives a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
    // WEXITSTATUS makes it 2 again.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text};
}

// Width and height from a PNG's header; 0, 0 when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Unsigned, because a byte above 127, such as the 208 in a height of 720, would otherwise turn
    // negative when widened to int.
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    // A missing file, or one shorter than 24 bytes, fails the read and counts as no PNG.
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    // PNG numbers are big-endian: the bytes 0, 0, 5, 0 give 5 << 8 = 1280.
    auto be = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
    return {be(16), be(20)};
}

class ScreenshotRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("assets/scenes.json", R"({"scenes": [{"name": "Shot", "file": "scenes/shot.json"}]})");
        dir.write("assets/scenes/shot.json", R"({"objects": [
            {"name": "Cam", "tag": "MainCamera", "position": [0, 3, -8], "components": [{"type": "Camera"}]},
            {"name": "Box", "position": [0, 1, 0], "components": [{"type": "MeshFilter"},
                {"type": "MeshRenderer", "fields": {"materials": ["#4a78b0"]}}]}]})");
    }
    testing_support::TempDir dir;
};

}  // namespace

TEST_F(ScreenshotRun, WritesThePictureAtTheGivenTimeAndEnds) {
    std::string png = dir.path() + "/shot.png";
    GameRun r = runGame("--assets " + dir.path() + "/assets --screenshot " + png + " --at 0.5", dir.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr("screenshot written to " + png));
    EXPECT_THAT(r.output, testing::HasSubstr("game time 0.50 s"));
    EXPECT_EQ(pngSize(png), std::make_pair(1280, 720));
}

TEST_F(ScreenshotRun, APhonesSizeGivesAPictureOfThatSizeOnEitherOpenGL) {
    for (const char* gl : {"core", "es"}) {
        std::string png = dir.path() + "/phone-" + gl + ".png";
        // The middle 2160 pixels are the safe area, yet the picture must keep the full 2400.
        GameRun r = runGame("--assets " + dir.path() + "/assets --size 2400x1080 --safe-area 120,0,120,0 --gl " + gl +
                                " --screenshot " + png,
                            dir.path());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, testing::HasSubstr("(2400x1080, game time"));
        EXPECT_EQ(pngSize(png), std::make_pair(2400, 1080)) << gl;
    }
}

TEST_F(ScreenshotRun, ARunEndingBeforeTheTimeStillLeavesItsLastFrame) {
    std::string png = dir.path() + "/late.png";
    // Five frames end long before ten seconds of game time, so the picture has to come from the
    // last frame, and the run still counts as a success.
    GameRun r = runGame("--assets " + dir.path() + "/assets --screenshot " + png + " --at 10 --frames 5", dir.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr("the run ended before --at"));
    EXPECT_EQ(pngSize(png).first, 1280);
}

TEST_F(ScreenshotRun, BadUseIsRefusedWithTheReason) {
    struct Case { const char* args; int status; const char* says; };
    // Status 2 marks a refused command line. The two rows with status 0 are runs that go through:
    // one only reports that its file could not be written, the other is valid use and checks the
    // log line.
    const Case cases[] = {
        {"--at 2", 2, "--at is only meaningful with --screenshot"},
        {"--screenshot x.png --at soon", 2, "--at needs a number of seconds"},
        {"--screenshot /no/such/folder/x.png", 0, "the screenshot could not be written"},
        {"--screenshot x.png --size 2400", 2, "--size needs WIDTHxHEIGHT"},
        {"--screenshot x.png --size 2400x-5", 2, "--size needs WIDTHxHEIGHT"},
        {"--screenshot x.png --size 99999x1080", 2, "--size needs WIDTHxHEIGHT"},
        {"--screenshot x.png --safe-area 10,0,10", 2, "--safe-area needs four pixel counts"},
        {"--screenshot x.png --size 400x300 --safe-area 200,0,200,0", 2, "leaves nothing of a 400x300 screen"},
        {"--screenshot x.png --gl vulkan", 2, "--gl takes core or es"},
        {"--screenshot x.png --graphics ultra", 2, "--graphics takes low or high, got 'ultra'"},
        {"--screenshot x.png --graphics low --verbose", 0, "renderer: low graphics"},
    };
    for (const Case& c : cases) {
        // A picture that is written goes to the test's folder, not wherever the test was started.
        std::string args = c.args;
        // Position 13 is the length of "--screenshot " and 5 that of "x.png", so only the file
        // name is swapped. Rows that start differently, such as the unwritable folder, pass
        // unchanged.
        if (args.rfind("--screenshot x.png", 0) == 0) args.replace(13, 5, dir.path() + "/x.png");
        GameRun r = runGame(std::string("--assets ") + dir.path() + "/assets " + args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_THAT(r.output, testing::HasSubstr(c.says)) << c.args;
    }
}
