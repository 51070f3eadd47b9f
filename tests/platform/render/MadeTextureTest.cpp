// Pictures made while the game runs (downloads): drawn by their name like a
// picture file, and gone from the screen and the registry with the texture.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture2D.h"
#include "platform/widgets/Image.h"

using namespace engine;

namespace {

// Resets the application around each test and keeps the renderer at hand. at() needs a backend
// that can hand back pixels, so a test calls startOffscreen and draws a frame before using it.
class MadeTexture : public testing_support::EngineTest {
protected:
    void SetUp() override {
        Application::resetForTests();
        startEngine();
        renderer = Renderer::instance();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override { Application::resetForTests(); }
    // The colour at (x, y) pixels from the bottom left of the last frame.
    std::array<int, 3> at(int x, int y) {
        Pixels px;
        EXPECT_TRUE(renderer->readPixels(px));
        // Rows are stored from the top, so y is turned over: in a picture 90 high, y 30 is row 59.
        const uint8_t* c = px.at(x, px.height - 1 - y);
        return {c[0], c[1], c[2]};
    }
    Renderer* renderer = nullptr;
};

// One opaque colour, four bytes a pixel in the order red, green, blue, alpha.
Pixels solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Pixels p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    return p;
}

}  // namespace

TEST_F(MadeTexture, IsDrawnWhileItLivesAndForgottenWhenItGoes) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    auto roots = eng().scenes().spawnData(nlohmann::json::parse(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Icon", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [40, 40], "anchoredPosition": [10, 10]}},
                {"type": "Image", "fields": {"color": [1, 1, 1, 1]}}]}]}])"),
                                 "fixture");
    Image* icon = eng().find("Canvas/Icon")->getComponent<Image>();
    auto tex = Texture2D::create(solid(2, 2, 20, 200, 40));
    ASSERT_FALSE(tex->name().empty());
    EXPECT_EQ(tex->width(), 2);
    icon->sprite = tex->wholeSprite();
    frames(1);
    // The canvas matches the picture's size, so the icon covers 10 to 50 both ways and (30, 30) is
    // its middle.
    auto c = at(30, 30);
    EXPECT_LT(c[0], 40);
    EXPECT_GT(c[1], 180);

    // The name is copied out because reset() gives up the texture, and the lookup needs the name
    // afterwards. The lookup finds nothing although the icon still has its sprite, so a widget
    // does not keep the texture alive.
    std::string name = tex->name();
    tex.reset();
    EXPECT_EQ(Texture2D::find(name), nullptr);
    frames(1);
    c = at(30, 30);
    // The Image's own colour is white, so without its picture the box is plain white and red
    // climbs from under 40 to over 200.
    EXPECT_GT(c[0], 200) << "the widget still naming it is drawn without it";

    EXPECT_TRUE(Texture2D::create(Pixels{})->name().empty()) << "an empty picture names nothing";
}
