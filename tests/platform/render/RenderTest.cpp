// What the renderer submits (null backend) and what it draws (offscreen software GL).
#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Text.h"

using namespace engine;

namespace {

// Starts each test from a reset application and engine, with the renderer at hand and an empty
// scene to fill through spawn(). A test that reads pixels or saves a picture calls startOffscreen
// first; the tests that check the counts in lastFrame() can do without.
class RenderTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        Application::resetForTests();
        startEngine();
        renderer = Renderer::instance();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override { Application::resetForTests(); }
    std::vector<GameObject*> spawn(const char* text) {
        auto roots = eng().scenes().spawnData(nlohmann::json::parse(text), "render fixture");
        // For fixtures that have to load. A test that expects its objects to be refused calls
        // spawnData itself.
        EXPECT_FALSE(roots.empty());
        return roots;
    }
    // A camera at (0, 4, -12) looking at the origin, a sun, and grey ground.
    void basicScene() {
        // The camera looks 15 degrees down, so over the 12 units to the origin its line of sight
        // drops about 3.2 from height 4. It passes 0.8 above the origin, which puts objects
        // standing there near the middle of the picture.
        spawn(R"([
            {"name": "Cam", "tag": "MainCamera", "position": [0, 4, -12], "rotation": [15, 0, 0],
             "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "farClipPlane": 200,
                                                           "backgroundColor": [0.6, 0.75, 0.9]}}]},
            {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light"}]},
            {"name": "Ground", "components": [{"type": "MeshFilter", "fields": {"mesh": "plane", "size": [200, 0, 200]}},
                                              {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": ["#6b6f73"]}}]}
        ])");
    }
    Renderer* renderer = nullptr;
};

struct Rgb {
    int r, g, b;
};
Rgb pixel(const Pixels& p, float fx, float fy) {  // fractions of the width and height, from the top left
    const uint8_t* c = p.at(static_cast<int>(fx * (p.width - 1)), static_cast<int>(fy * (p.height - 1)));
    return {c[0], c[1], c[2]};
}

}  // namespace

TEST_F(RenderTest, StaticSceneryIsMergedIntoFewDrawCalls) {
    basicScene();
    // A street of 200 static props within a few cells, and three moving objects.
    nlohmann::json props = nlohmann::json::array();
    // Twenty columns 3 apart run from x -30 to 27, in ten rows from z 0 to 27. Shape goes by odd
    // and even and colour by every third, so all four pairs of shape and colour occur. One batch
    // for each pair and one for the ground would make five, more than the limit of four checked
    // below.
    for (int i = 0; i < 200; ++i)
        props.push_back({{"name", "Prop" + std::to_string(i)},
                         {"position", {(i % 20) * 3 - 30, 0.5, (i / 20) * 3}},
                         {"components", {{{"type", "MeshFilter"}, {"fields", {{"mesh", i % 2 ? "box" : "cylinder"}}}},
                                         {{"type", "MeshRenderer"},
                                          {"fields", {{"isStatic", true}, {"materials", {i % 3 ? "#808080" : "#c04030"}}}}}}}});
    // These are not marked static, so each is drawn by itself and gives one mesh draw.
    for (int i = 0; i < 3; ++i)
        props.push_back({{"name", "Mover" + std::to_string(i)},
                         {"position", {i * 2 - 2, 1, 0}},
                         {"components", {{{"type", "MeshFilter"}, {"fields", {{"mesh", "capsule"}}}},
                                         {{"type", "MeshRenderer"}, {"fields", {{"materials", {"#4a78b0"}}}}}}}});
    ASSERT_EQ(eng().scenes().spawnData(props, "props").size(), 203u);
    // Without the shadow map each mover has a blob shadow; with it the
    // batches and movers within the sun's reach are drawn again into it.
    renderer->setQuality(RenderQuality::low());
    frames(1);
    // A reference, not a copy: after the next frame the same s shows that frame's numbers, which
    // the checks at the high quality rely on.
    const RenderStats& s = renderer->lastFrame();
    EXPECT_EQ(s.meshDraws, 3);
    EXPECT_EQ(s.shadowDraws, 3);
    EXPECT_GE(s.staticBatches, 1);
    EXPECT_LE(s.staticBatches, 4);  // 200 props and the ground in a handful of batches
    EXPECT_EQ(s.skyDraws, 1);
    // The four kinds add up to the total, so no draw goes uncounted or is counted twice.
    EXPECT_EQ(s.drawCalls, s.staticBatches + s.meshDraws + s.shadowDraws + s.skyDraws);
    // A box has 12 triangles, two on each of its six sides, which sets the floor for 200 props.
    EXPECT_GT(s.triangles, 200u * 12);
    renderer->setQuality(RenderQuality::high());
    frames(1);
    EXPECT_EQ(s.meshDraws, 3);
    // The three movers and at least one batch go into the shadow map. The upper limit below allows
    // each batch in it once.
    EXPECT_GE(s.shadowDraws, 3 + 1);
    EXPECT_LE(s.shadowDraws, 3 + s.staticBatches);
    EXPECT_EQ(s.drawCalls, s.staticBatches + s.meshDraws + s.shadowDraws + s.skyDraws);

    // Removing a prop rebuilds the batches without it.
    size_t before = s.triangles;
    eng().destroy(eng().find("Prop1"));
    frames(2);  // gone at the end of the first frame
    EXPECT_LT(renderer->lastFrame().triangles, before);
}

TEST_F(RenderTest, WhatIsOutOfViewOrHiddenIsNotSubmitted) {
    basicScene();
    auto roots = spawn(R"([
        {"name": "Front", "position": [0, 1, 0], "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
        {"name": "Behind", "position": [0, 1, -40], "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
        {"name": "Off", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer", "enabled": false}]},
        {"name": "Glass", "position": [1, 1, 2], "components": [{"type": "MeshFilter"},
            {"type": "MeshRenderer", "fields": {"materials": [{"color": [0.2, 0.5, 0.9, 0.5]}]}}]}
    ])");
    frames(1);
    const RenderStats& s = renderer->lastFrame();
    EXPECT_EQ(s.meshDraws, 2);  // Front and the transparent Glass
    // Hidden and Off count neither as drawn nor as culled; culling is counted for active, enabled
    // objects outside the view. The static ground is in a batch and so is missing from the mesh
    // draws.
    EXPECT_EQ(s.culled, 1);     // Behind
    renderer->setQuality(RenderQuality::low());
    frames(1);
    EXPECT_EQ(s.shadowDraws, 1);  // transparent things cast no blob; Behind's lies behind too
    // The roots come in the order of the fixture, so index 2 is Hidden. It has no position of its
    // own and appears at the origin, in view of the camera.
    roots[2]->setActive(true);
    frames(1);
    EXPECT_EQ(renderer->lastFrame().meshDraws, 3);
}

TEST_F(RenderTest, BadMeshesAndMaterialsAreReportedWithTheirPlace) {
    LogCapture log;
    // The misspelt key makes the load refuse the whole object, so spawnData returns no roots. That
    // is why spawn(), which expects some, is not used.
    auto roots = eng().scenes().spawnData(nlohmann::json::parse(R"([
        {"name": "Odd", "components": [{"type": "MeshRenderer", "fields": {"materials": [{"colour": [1, 0, 0]}]}}]}
    ])"), "odd fixture");
    EXPECT_TRUE(roots.empty());
    // Both texts have to stand in one log line: the wrong property and the component it was found
    // in.
    bool named = false;
    for (auto& l : log.lines())
        if (l.text.find("unknown material property 'colour'") != std::string::npos &&
            l.text.find("MeshRenderer") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);

    basicScene();
    // Unlike the wrong material key, an unknown mesh name does not stop the object from being
    // created. It is reported and the object is simply not drawn.
    spawn(R"([{"name": "Blob", "components": [{"type": "MeshFilter", "fields": {"mesh": "teapot"}}, {"type": "MeshRenderer"}]}])");
    frames(3);
    int reports = 0;
    for (auto& l : log.lines())
        if (l.text.find("unknown mesh 'teapot'") != std::string::npos && l.text.find("'Blob'") != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);  // once, not every frame
    EXPECT_EQ(renderer->lastFrame().meshDraws, 0);
}

TEST_F(RenderTest, ScreenshotWithoutAPictureSaysWhy) {
    frames(1);
    std::string err;
    // No offscreen backend was started, so there are no pixels to save. The message has to name
    // the backend that is in use.
    EXPECT_FALSE(renderer->writeScreenshot(assets_.path() + "/shot.png", &err));
    EXPECT_THAT(err, testing::HasSubstr("null"));
}

TEST_F(RenderTest, OffscreenPictureShowsTheSceneInItsColours) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    EXPECT_EQ(Screen::width(), 160);
    basicScene();
    auto roots = spawn(R"([
        {"name": "Player", "position": [0, 1, 0], "components": [{"type": "MeshFilter", "fields": {"size": [3, 2, 2]}},
            {"type": "MeshRenderer", "fields": {"materials": ["#4a78b0"]}}]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    ASSERT_EQ(px.width, 160);
    ASSERT_EQ(px.height, 90);
    // The player box sits at the centre: blue dominates.
    Vec3 sp = Camera::main()->worldToScreenPoint({0, 1, 0});
    // worldToScreenPoint gives pixels with y up from the bottom, while pixel() takes fractions
    // from the top, so y is divided by the height and turned over.
    float cx = sp.x / 160, cy = 1 - sp.y / 90;
    Rgb c = pixel(px, cx, cy);
    EXPECT_GT(c.b, c.r + 30) << c.r << "," << c.g << "," << c.b;
    // The top row is sky, a deeper blue than the clear colour it fades to at the horizon.
    Rgb sky = pixel(px, 0.5f, 0.0f);
    // The camera's background has a red of 0.6, about 153 of 255. Less than 150 shows that the top
    // row is more than the plain clear colour.
    EXPECT_LT(sky.r, 150);
    EXPECT_GT(sky.b, sky.r + 60);
    // The bottom is lit grey ground.
    Rgb ground = pixel(px, 0.5f, 0.97f);
    // The ground's #6b6f73 has red 107 and blue 115, so the two stay close; the margin leaves room
    // for the tint of the light.
    EXPECT_LT(std::abs(ground.r - ground.b), 25);
    EXPECT_LT(ground.r, 200);

    // Swapping the material list recolours it on the next frame.
    Material red;
    red.color = Color{0.8f, 0.15f, 0.1f, 1};
    roots[0]->getComponent<MeshRenderer>()->setMaterials({red});
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    // Neither the camera nor the box has moved, so the same spot is read again.
    c = pixel(px, cx, cy);
    EXPECT_GT(c.r, c.b + 30) << c.r << "," << c.g << "," << c.b;

    ASSERT_TRUE(renderer->writeScreenshot(assets_.path() + "/shot.png", &err)) << err;
    EXPECT_GT(std::filesystem::file_size(assets_.path() + "/shot.png"), 100u);
}

namespace {
// Screen pixel (x right, y up from the bottom) of a picture.
Rgb screenPixel(const Pixels& p, int x, int y) {
    // y 0 is the last stored row: in a picture 90 high, y 20 is row 69. Points from
    // worldToScreenPoint and places on a canvas anchored at the bottom left can be passed in as
    // they are.
    const uint8_t* c = p.at(x, p.height - 1 - y);
    return {c[0], c[1], c[2]};
}
}  // namespace

namespace {
// The weights add up to 1, so the result keeps the 0 to 255 range of the channels and the limits
// in the tests can be read as pixel values.
float luminance(const Rgb& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
}  // namespace

TEST_F(RenderTest, TheSunCastsShadowsAndTheLowQualityDrawsNone) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    // The sun from the left (travelling toward +x, 60 degrees down); a tower
    // in the middle throws its shadow to the right.
    spawn(R"([
        {"name": "Cam", "tag": "MainCamera", "position": [0, 4, -12], "rotation": [15, 0, 0],
         "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "farClipPlane": 200}}]},
        {"name": "Sun", "rotation": [60, 90, 0], "components": [{"type": "Light"}]},
        {"name": "Ground", "components": [{"type": "MeshFilter", "fields": {"mesh": "plane", "size": [200, 0, 200]}},
                                          {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": ["#8a8f96"]}}]},
        {"name": "Tower", "position": [0, 3, 4], "components": [{"type": "MeshFilter", "fields": {"size": [2, 6, 2]}},
                                          {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": ["#c0c0c0"]}}]}
    ])");
    const Camera* cam = Camera::main();
    // Takes the picture as an argument because px is filled anew for each quality, while the
    // camera stays where it is.
    auto at = [&](const Pixels& px, Vec3 world) {
        Vec3 p = cam->worldToScreenPoint(world);
        return luminance(screenPixel(px, static_cast<int>(p.x), static_cast<int>(p.y)));
    };
    // The tower covers x -1 to 1 and is 6 high. With the sun 60 degrees down its shadow is 6 / tan
    // 60, about 3.5 long, and reaches from x 1 to about 4.5, so 2.8 lies well inside. The other
    // point is its mirror image on the sunny side, at the same distance from the camera, so only
    // the shadow sets them apart.
    const Vec3 shaded{2.8f, 0, 4}, open{-2.8f, 0, 4};
    Pixels px;
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    EXPECT_LT(at(px, shaded), at(px, open) * 0.8f) << "the ground behind the tower lies in its shadow";
    EXPECT_GT(at(px, shaded), 25) << "and is lit by the sky there, not black";
    // The tower is static and blob shadows are drawn for movers only, so at this quality nothing
    // darkens the ground beside it and both points must be nearly equal.
    renderer->setQuality(RenderQuality::low());
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    EXPECT_NEAR(at(px, shaded), at(px, open), 6) << "no shadow map at the low quality";
    EXPECT_EQ(px.width, 160) << "the view drawn smaller still fills the frame";
}

TEST_F(RenderTest, FarThingsMeltIntoTheSkyAndSurfacesShowTheirPattern) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    // Two red walls, one near and one by the far plane; then a wall of
    // windows ahead, and a plain one beside it.
    auto walls = spawn(R"([
        {"name": "Cam", "tag": "MainCamera", "position": [0, 4, 0], "rotation": [0, 0, 0],
         "components": [{"type": "Camera", "fields": {"fieldOfView": 60, "farClipPlane": 200,
                                                       "backgroundColor": [0.7, 0.78, 0.86]}}]},
        {"name": "Sun", "rotation": [40, 20, 0], "components": [{"type": "Light"}]},
        {"name": "Near", "position": [-12, 4, 25], "components": [{"type": "MeshFilter", "fields": {"size": [8, 8, 1]}},
            {"type": "MeshRenderer", "fields": {"materials": ["#d02020"]}}]},
        {"name": "Far", "position": [60, 4, 190], "components": [{"type": "MeshFilter", "fields": {"size": [60, 60, 1]}},
            {"type": "MeshRenderer", "fields": {"materials": ["#d02020"]}}]},
        {"name": "Windows", "active": false, "position": [-3.5, 4, 18], "components": [{"type": "MeshFilter", "fields": {"size": [7, 7, 1]}},
            {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": [{"color": "#e0c090", "surface": "facade"}]}}]},
        {"name": "Plain", "active": false, "position": [3.5, 4, 18], "components": [{"type": "MeshFilter", "fields": {"size": [7, 7, 1]}},
            {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": ["#e0c090"]}}]}
    ])");
    // Windows and Plain are still inactive here. The line from the camera to the sampled point on
    // Far crosses their depth at about x 5.5, inside Plain's 0 to 7, so Plain would cover it.
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    const Camera* cam = Camera::main();
    // Holds px by reference, so after the next readPixels the same lambda reads the new picture.
    auto colour = [&](Vec3 world) {
        Vec3 p = cam->worldToScreenPoint(world);
        return screenPixel(px, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // The wall is 1 thick around z 25, so its face is at 24.5 and the point lies just in front of
    // it. Far's face at 189.5 is sampled the same way.
    Rgb nearRed = colour({-12, 4, 24.4f});
    Rgb farRed = colour({60, 4, 189.4f});
    EXPECT_GT(nearRed.r, nearRed.b + 100);
    // Both walls have the same red material, so the small lead of red over blue comes from the
    // distance alone.
    EXPECT_LT(farRed.r - farRed.b, 40) << "the far wall has faded into the sky's colour";
    EXPECT_GT(farRed.b, 150);
    // The spread of brightness over each wall: windows and wall against one colour.
    for (GameObject* wall : walls)
        if (!wall->activeSelf()) wall->setActive(true);
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    // x0 is the wall's left edge: Windows covers x -7 to 0 and Plain 0 to 7, both from y 0.5 to
    // 7.5. The samples stay 0.3 inside the sides and 0.5 inside top and bottom, so no background
    // gets in and widens the range.
    auto spread = [&](float x0) {
        float lo = 1e9f, hi = -1e9f;
        for (float x = x0 + 0.3f; x < x0 + 6.7f; x += 0.25f)
            for (float y = 1.0f; y < 7.0f; y += 0.25f) {
                float l = luminance(colour({x, y, 17.4f}));
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
        return hi - lo;
    };
    EXPECT_GT(spread(-7), 60) << "a facade shows its windows";
    EXPECT_LT(spread(0), 20) << "a plain wall is one colour";
}

TEST_F(RenderTest, InterfaceIsDrawnOverTheSceneWhereItBelongs) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    basicScene();
    spawn(R"([
        {"name": "Player", "position": [0, 1, 0], "components": [{"type": "MeshFilter", "fields": {"size": [3, 2, 2]}},
            {"type": "MeshRenderer", "fields": {"materials": ["#4a78b0"]}}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Bar", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [100, 20], "anchoredPosition": [10, 10]}},
                {"type": "Image", "fields": {"color": "#202020"}},
                {"type": "Slider", "fields": {"maxValue": 4, "value": 1, "fillImage": "./Fill"}}],
             "children": [{"name": "Fill", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                {"type": "Image", "fields": {"color": "#20e040", "fillMethod": 1}}]}]},
            {"name": "Panel", "active": false, "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                                                     "sizeDelta": [50, 30], "anchoredPosition": [-5, -5]}},
                {"type": "Image", "fields": {"color": "#ff0000"}}]},
            {"name": "Label", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                                                     "sizeDelta": [60, 24], "anchoredPosition": [4, -4]}},
                {"type": "Text", "fields": {"text": "GO", "fontSize": 22, "color": "#ffffff", "alignment": 0}}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    // The slider at a quarter: its fill covers x 10..35 of the bar, the rest is the bar's dark back.
    Rgb fill = screenPixel(px, 20, 20), back = screenPixel(px, 80, 20);
    EXPECT_GT(fill.g, 200);
    EXPECT_LT(fill.r, 60);
    EXPECT_LT(back.g, 50);
    EXPECT_LT(std::abs(back.r - back.b), 8);
    EXPECT_LT(screenPixel(px, 37, 20).g, 50);  // just past the fill's end
    // The hidden panel is not drawn: the sky shows there.
    Rgb panel = screenPixel(px, 130, 70);
    // Shown, the panel would cover x 105 to 155 and y 55 to 85, with this point in its middle. Its
    // red of 255 and blue of 0 would break both limits.
    EXPECT_LT(panel.r, 180);
    EXPECT_GT(panel.b, 200);
    // The 3D scene is behind it all: the player in the middle.
    Vec3 sp = Camera::main()->worldToScreenPoint({0, 1, 0});
    Rgb mid = screenPixel(px, static_cast<int>(sp.x), static_cast<int>(sp.y));
    EXPECT_GT(mid.b, mid.r + 30);
    // The label is drawn in white inside its box (and nowhere right of its two letters).
    int white = 0, whiteFar = 0;
    // The loops cover exactly the label's box: 60 by 24, with its top left corner at (4, 86).
    for (int y = 62; y < 86; ++y)
        for (int x = 4; x < 64; ++x) {
            Rgb c = screenPixel(px, x, y);
            // The condition picks which counter goes up. The text is aligned left, so white from x
            // 40 on would mean that it was misplaced or stretched.
            if (c.r > 235 && c.g > 235 && c.b > 235) (x < 40 ? white : whiteFar)++;
        }
    EXPECT_GT(white, 20);
    EXPECT_EQ(whiteFar, 0);

    // Showing the panel draws it on top; filling the slider fills the bar.
    eng().find("Canvas")->transform().find("Panel")->gameObject().setActive(true);
    // 4 is the maxValue, so the fill reaches the bar's end at x 110 and the point at x 100, dark
    // before, turns green.
    eng().find("Canvas/Bar")->getComponent<Slider>()->setValue(4);
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    panel = screenPixel(px, 130, 70);
    EXPECT_GT(panel.r, 240);
    EXPECT_LT(panel.g, 20);
    EXPECT_GT(screenPixel(px, 100, 20).g, 200);
    EXPECT_GE(renderer->lastFrame().interfaceDraws, 1);
}

TEST_F(RenderTest, AWidgetIsDrawnTurnedAndScaledAsItsObjectIs) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Bar", "rotation": [0, 0, 90], "components": [
                {"type": "RectTransform", "fields": {"sizeDelta": [80, 12]}},
                {"type": "Image", "fields": {"color": "#ff2020"}}],
             "children": [{"name": "Label", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                {"type": "Text", "fields": {"text": "IIIIIIII", "fontSize": 12, "color": "#ffffff"}}]}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    // Green is limited as well because the label is white, and its red is just as high as the
    // bar's.
    auto red = [&](int x, int y) { Rgb c = screenPixel(px, x, y); return c.r > 200 && c.g < 90; };
    // Counts bright pixels in a box whose upper limits are left out, so (80, 81, 80, 81) tests a
    // single pixel.
    auto white = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += screenPixel(px, x, y).g > 200;
        return n;
    };
    // Upright it would lie across the middle; turned a quarter it stands up, its label with it.
    EXPECT_TRUE(red(80, 80) || white(80, 81, 80, 81)) << "the top end of the standing bar";
    // The bar is 80 by 12 about the middle (80, 45). Unturned it would cover x 40 to 120 and hold
    // this point; standing, it covers only x 74 to 86 and y 5 to 85.
    EXPECT_FALSE(red(50, 45));
    EXPECT_GT(white(74, 87, 15, 75), 10) << "the label runs up the bar";
    // This box is where the left half of the label would be if only the bar had turned.
    EXPECT_EQ(white(30, 60, 38, 52), 0) << "and not across";

    // Half its size: the ends are gone.
    eng().find("Canvas/Bar")->transform().setLocalScale({0.5f, 0.5f, 1});
    frames(1);
    ASSERT_TRUE(renderer->readPixels(px));
    // At half size the bar reaches from y 25 to 65, so the point near its old top end is bare.
    EXPECT_FALSE(red(80, 82));
    // The bar is now about 6 wide, from x 77 to 83. A letter may cover either point, so red on one
    // side or white near the middle will do.
    EXPECT_TRUE(red(78, 45) || red(82, 45) || white(75, 86, 40, 50) > 0);
}

namespace {
// Keeps the interface vertices of the last frame, as a backend would upload them.
struct InterfaceCapture : NullBackend {
    std::vector<UiVertex> vertices;
    // Emptied at the start of each frame, so after a frame the list holds that frame's vertices
    // and no older ones.
    void beginFrame(const FrameParams&) override { vertices.clear(); }
    void drawInterface(const std::vector<UiVertexSpan>& pieces, size_t, const UiTexture&) override {
        // Appends, since a frame may bring several calls with several pieces each. The vertices
        // are copied because a span only points at them, and the test reads them after the frame
        // is over.
        for (const UiVertexSpan& p : pieces) vertices.insert(vertices.end(), p.data, p.data + p.count);
    }
};
}  // namespace

TEST_F(RenderTest, AKeptTextIsLaidOutAgainWhenItsAlignmentChanges) {
    auto owned = std::make_unique<InterfaceCapture>();
    // The raw pointer is taken before the backend is moved into the renderer, which owns it from
    // then on. It is good only while this backend stays in place.
    InterfaceCapture* capture = owned.get();
    renderer->setBackend(std::move(owned));
    // The same text in the same box, frame after frame, left, centred, right.
    float previousLeft = -1;
    // Text, box and size stay the same, so a kept layout that ignored the alignment would leave
    // the letters where they were. The last 0 checks the way back from right to left.
    for (int align : {0, 1, 2, 0}) {
        SCOPED_TRACE(align);
        renderer->uiText("GO", 10, 10, 120, 30, 14, Color::white(), align);
        renderer->renderNow();
        // Stops the test here if nothing was drawn; the next line reads the first vertex.
        ASSERT_FALSE(capture->vertices.empty());
        float left = capture->vertices[0].x;
        for (const UiVertex& v : capture->vertices) left = std::min(left, v.x);
        if (align == 0) {
            EXPECT_NEAR(left, 10, 3);
        } else {
            // The box is 120 wide and the text short, so each step from left to centre to right
            // moves it by far more than 20. previousLeft is set by then, as the first round is the
            // left one.
            EXPECT_GT(left, previousLeft + 20);
        }
        previousLeft = left;
    }
}

TEST_F(RenderTest, PicturesComeFromTheirFileOrAreDrawnFromTheirName) {
    // A 4x4 orange picture file for "crate"; "btn_fire" has no file and is drawn in the button style.
    assets_.write("pictures.json", R"({"pictures": [{"prefix": "btn_", "style": "button"}]})");
    Pixels orange;
    orange.width = orange.height = 4;
    // Sixteen pixels for the 4 by 4 picture. Its colour is unlike a drawn button, so the check
    // shows that the file was used.
    for (int i = 0; i < 16; ++i) orange.rgba.insert(orange.rgba.end(), {255, 128, 0, 255});
    std::filesystem::create_directories(assets_.path() + "/textures");
    std::string err;
    // The sprite name "crate" stands for crate.png in the textures folder. The picture is in place
    // before the first frame asks for it.
    ASSERT_TRUE(Renderer::writePng(assets_.path() + "/textures/crate.png", orange, &err)) << err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Crate", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [40, 40], "anchoredPosition": [10, 10]}},
                {"type": "Image", "fields": {"sprite": "crate"}}]},
            {"name": "Fire", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [60, 60], "anchoredPosition": [90, 10]}},
                {"type": "Image", "fields": {"sprite": "btn_fire"}}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    Rgb crate = screenPixel(px, 30, 30);
    EXPECT_GT(crate.r, 240);
    // The widget's middle lies far from the picture's edges, so the file's green of 128 should
    // come through nearly unchanged.
    EXPECT_NEAR(crate.g, 128, 6);
    EXPECT_LT(crate.b, 10);
    // A round button: light ring at its edge, dark inside, the backdrop at its corner.
    Rgb ring = screenPixel(px, 120, 68), inside = screenPixel(px, 110, 25), corner = screenPixel(px, 91, 11);
    EXPECT_GT(ring.r, 170);
    EXPECT_LT(inside.r, 60);
    EXPECT_NEAR(corner.r, 20, 6);  // the clear colour of a frame without a camera
}

TEST_F(RenderTest, ButtonsLookPressedWhileHeldAndLockedCardsShowAPadlock) {
    assets_.write("pictures.json", R"({"pictures": [
        {"name": "btn_go", "style": "button", "fill": "#d03020", "line": "#ffffff"},
        {"name": "btn_level", "style": "button", "card": true, "padlock": true, "fill": "#2060d0"}]})");
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Go", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [70, 30], "anchoredPosition": [5, 50]}},
                {"type": "Image", "fields": {"sprite": "btn_go"}}, {"type": "Button"}]},
            {"name": "Open", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [40, 40], "anchoredPosition": [5, 5]}},
                {"type": "Image", "fields": {"sprite": "btn_level"}}, {"type": "Button"}]},
            {"name": "Locked", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [40, 40], "anchoredPosition": [85, 5]}},
                {"type": "Image", "fields": {"sprite": "btn_level"}}, {"type": "Button", "fields": {"interactable": false}}]}
        ]}
    ])");
    Button* go = eng().find("Canvas/Go")->getComponent<Button>();
    Pixels px;
    // Draws at once with renderNow() instead of running a frame, so the picture shows the state
    // the test has just set. px keeps that picture for further reads.
    auto redAt = [&](int x, int y) {
        renderer->renderNow();
        EXPECT_TRUE(renderer->readPixels(px));
        return screenPixel(px, x, y).r;
    };
    const int up = redAt(40, 62);
    EXPECT_GT(up, 170);
    // Reads the picture left in px by redAt. Go covers x 5 to 75 and y 50 to 80, so this is its
    // top left corner.
    EXPECT_LT(screenPixel(px, 6, 79).r, 60) << "the corners are rounded off";
    PointerEvent finger;
    finger.pointerId = 0;
    // The event goes straight to the button and not through the input system, so the look depends
    // on the button's own pressed state.
    go->onPointerDown(finger);
    EXPECT_TRUE(go->pressed());
    EXPECT_LT(redAt(40, 62), up - 25) << "held, the button is darker";
    go->onPointerUp(finger);
    EXPECT_FALSE(go->pressed());
    // Exactly the earlier value: nothing of the pressed look may stay behind.
    EXPECT_EQ(redAt(40, 62), up);
    // A press on a button that cannot be pressed leaves it as it is.
    go->interactable = false;
    go->onPointerDown(finger);
    EXPECT_FALSE(go->pressed());
    // The padlock's dark badge sits at the locked card's top right corner only.
    Rgb openCorner = screenPixel(px, 35, 34), lockedCorner = screenPixel(px, 115, 34);
    EXPECT_GT(openCorner.b, 150);
    EXPECT_LT(lockedCorner.b, 60);
}

TEST_F(RenderTest, AStarIsFivePointedInItsFillFramedInItsLine) {
    assets_.write("pictures.json", R"({"pictures": [{"name": "star", "style": "star", "fill": "#ffdd00", "line": "#ffffff"}]})");
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Star", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [80, 80], "anchoredPosition": [40, 5]}},
                {"type": "Image", "fields": {"sprite": "star"}}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    // Gold at the middle, white at the top point's tip, and the backdrop in
    // the notch between the top and the upper right points and at the corners.
    Rgb middle = screenPixel(px, 80, 45), tip = screenPixel(px, 80, 75), notch = screenPixel(px, 97, 64),
        corner = screenPixel(px, 44, 80);
    EXPECT_GT(middle.r, 230);
    EXPECT_GT(middle.g, 200);
    EXPECT_LT(middle.b, 40);
    EXPECT_GT(tip.b, 200);
    EXPECT_NEAR(notch.r, 20, 6);
    EXPECT_NEAR(corner.r, 20, 6);
}

// A drawing in the shape style sits in the square in the middle of its
// rectangle, its parts in order; on a button it stands in for the label.
TEST_F(RenderTest, AShapeIsDrawnInTheSquareOfItsRectangleAndOnAButton) {
    assets_.write("pictures.json", R"({"pictures": [
        {"name": "arrow", "style": "shape", "shapes": [
            {"polygon": [[0.4, 1], [0.6, 1], [0.6, 0.5], [0.8, 0.5], [0.5, 0], [0.2, 0.5], [0.4, 0.5]], "fill": "#ff0000"},
            {"circle": [0.5, 0.25, 0.08], "fill": "#0000ff"}]},
        {"name": "btn_down", "style": "button", "icon": "arrow", "fill": "#000000", "line": "#000000"}]})");
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [160, 90]}}], "children": [
            {"name": "Arrow", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [100, 80], "anchoredPosition": [0, 5]}},
                {"type": "Image", "fields": {"sprite": "arrow"}}]},
            {"name": "Down", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                                     "sizeDelta": [50, 50], "anchoredPosition": [105, 20]}},
                {"type": "Image", "fields": {"sprite": "btn_down"}}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    // The 80 x 80 square from x 10: the shaft at its middle, the head's
    // wings either side, the backdrop beside the shaft; the blue dot over the red.
    Rgb shaft = screenPixel(px, 50, 70), wing = screenPixel(px, 30, 43), beside = screenPixel(px, 26, 70),
        dot = screenPixel(px, 50, 25), outside = screenPixel(px, 5, 45);
    EXPECT_GT(shaft.r, 200);
    EXPECT_GT(wing.r, 200);
    EXPECT_NEAR(beside.r, 20, 6);
    EXPECT_GT(dot.b, 200);
    EXPECT_LT(dot.r, 60);
    EXPECT_NEAR(outside.r, 20, 6);
    // On the black button the red arrow, no label: the shaft near the top, the backdrop-dark corners of its head.
    Rgb onButton = screenPixel(px, 130, 52), besideOnButton = screenPixel(px, 120, 55);
    EXPECT_GT(onButton.r, 150);
    EXPECT_LT(besideOnButton.r, 40);
}

TEST_F(RenderTest, LargeTextHasSharpEdges) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(320, 180, &err)) << err;
    spawn(R"([
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [320, 180]}}], "children": [
            {"name": "Title", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                {"type": "Text", "fields": {"text": "I", "fontSize": 150, "color": "#ffffff"}}]}
        ]}
    ])");
    frames(1);
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    // Across the middle of the letter: white inside, the dark page outside,
    // and no more than a pixel or two of blend at each edge.
    int lit = 0, between = 0;
    for (int x = 0; x < 320; ++x) {
        int r = screenPixel(px, x, 90).r;
        if (r > 225) ++lit;
        else if (r > 45) ++between;
    }
    EXPECT_GT(lit, 15);
    EXPECT_LE(between, 4);

    // A glyph is made into the atlas the first time it is laid out, and the
    // atlas sent again: a new letter after the first frame is drawn as well.
    const uint64_t before = Font::get().revision();
    frames(1);
    EXPECT_EQ(Font::get().revision(), before) << "the same text makes nothing again";
    auto litIn = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 40; y < 140; ++y) n += screenPixel(px, x, y).r > 225;
        return n;
    };
    Text* title = eng().find("Canvas")->transform().find("Title")->gameObject().getComponent<Text>();
    ASSERT_NE(title, nullptr);
    title->text = "HH";
    frames(1);
    EXPECT_GT(Font::get().revision(), before);
    ASSERT_TRUE(renderer->readPixels(px));
    EXPECT_GT(litIn(0, 160), 500) << "the left H";
    EXPECT_GT(litIn(160, 320), 500) << "the right H";
}

TEST_F(RenderTest, ParticlesAreDrawnAsBillboardsInFewDraws) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    basicScene();
    auto roots = spawn(R"([
        {"name": "Sparks", "position": [0, 1, 0], "components": [
            {"type": "ParticleSystem", "fields": {"emissionRate": 60, "startSpeed": 0, "startLifetime": 3}},
            {"type": "ParticleRenderer", "fields": {"startColor": [1, 0, 0, 1], "endColor": [1, 0, 0, 1],
                                                    "startSize": 1.5, "endSize": 1.5, "glow": false}}]},
        {"name": "Smoke", "position": [3, 1, 0], "components": [
            {"type": "ParticleSystem", "fields": {"emissionRate": 20, "startSpeed": 0.5}}]}
    ])");
    // Half a second at 60 and 20 a second gives about 30 sparks and 10 puffs, so the limit of 20
    // below leaves room for timing. The sparks have no speed and live 3 seconds, so all of them
    // are still at (0, 1, 0), where the pixel is read.
    seconds(0.5);
    const RenderStats& s = renderer->lastFrame();
    EXPECT_GT(s.particles, 20);
    EXPECT_EQ(s.particleDraws, 2);  // one for the lit sparks, one for the glowing default look
    Pixels px;
    ASSERT_TRUE(renderer->readPixels(px));
    Vec3 sp = Camera::main()->worldToScreenPoint({0, 1, 0});
    Rgb c = screenPixel(px, static_cast<int>(sp.x), static_cast<int>(sp.y));
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 80);
    // A hidden system is not drawn.
    roots[0]->setActive(false);
    roots[1]->setActive(false);
    frames(1);
    EXPECT_EQ(renderer->lastFrame().particleDraws, 0);
}

TEST(RenderBounds, TransformedBoxHoldsEveryTransformedCornerTightly) {
    Bounds b;
    b.add(Vec3{-1, 0, -2});
    b.add(Vec3{3, 2, 0.5f});
    // No change, a turn about y with a shift, and a turn about all three axes with uneven scale.
    // The last scale has a negative z, which mirrors the box and swaps which corners end up lowest
    // and highest.
    const Mat4 ms[] = {Mat4::identity(), Mat4::trs({5, -1, 2}, Quat::euler({0, 37, 0}), {1, 1, 1}),
                       Mat4::trs({0, 3, 0}, Quat::euler({20, -130, 75}), {2, 0.5f, -1.5f})};
    for (const Mat4& m : ms) {
        Bounds corners;
        // The three bits of i choose the low or high side for x, y and z: i = 5 takes high x, low
        // y and high z.
        for (int i = 0; i < 8; ++i)
            corners.add(m.multiplyPoint3x4({(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                                            (i & 4) ? b.max.z : b.min.z}));
        Bounds t = b.transformed(m);
        // The differences are checked in both directions, so a box that is too large fails just
        // like one that misses a corner.
        for (float d : {t.min.x - corners.min.x, t.min.y - corners.min.y, t.min.z - corners.min.z,
                        t.max.x - corners.max.x, t.max.y - corners.max.y, t.max.z - corners.max.z})
            EXPECT_NEAR(d, 0.0f, 1e-4f);
    }
    // A box that holds nothing must stay empty. Moved like any other, its unset limits would turn
    // into a box that is not there.
    EXPECT_TRUE(Bounds{}.transformed(ms[1]).empty());
}

TEST_F(RenderTest, AMovingObjectIsMergedAgainOnlyWhereItsPartsMovedAgainstEachOther) {
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(160, 90, &err)) << err;
    basicScene();
    // A walker: a body, and under its figure a torso and an arm of their own
    // colours; and a manager with two cars that are bodies of their own.
    auto roots = spawn(R"([
        {"name": "Walker", "position": [-2, 0, 0], "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}}],
         "children": [{"name": "Figure", "children": [
            {"name": "Torso", "position": [0, 1, 0], "components": [{"type": "MeshFilter", "fields": {"size": [1, 2, 1]}},
                {"type": "MeshRenderer", "fields": {"materials": ["#3050d0"]}}]},
            {"name": "Arm", "position": [1, 1, 0], "components": [{"type": "MeshFilter", "fields": {"size": [0.6, 0.6, 0.6]}},
                {"type": "MeshRenderer", "fields": {"materials": ["#d03030"]}}]}]}]},
        {"name": "Traffic", "position": [0, 0, 20], "components": [{"type": "AudioSource"}], "children": [
            {"name": "Car 0", "position": [-6, 0.5, 0], "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}}],
             "children": [{"name": "Body", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                          {"name": "Cabin", "position": [0, 1, 0], "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]}]},
            {"name": "Car 1", "position": [6, 0.5, 0], "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}}],
             "children": [{"name": "Body", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
                          {"name": "Cabin", "position": [0, 1, 0], "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]}]}]}
    ])");
    ASSERT_EQ(roots.size(), 2u);
    GameObject& walker = *roots[0];
    Transform& figure = *walker.transform().find("Figure");
    Transform& arm = *walker.transform().find("Figure/Arm");
    const Camera* cam = Camera::main();
    Pixels px;
    auto colourAt = [&](Vec3 world) {
        Vec3 p = cam->worldToScreenPoint(world);
        return screenPixel(px, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto red = [](Rgb c) { return c.r > c.b + 40; };
    auto blue = [](Rgb c) { return c.b > c.r + 40; };

    frames(1);
    const RenderStats& s = renderer->lastFrame();
    EXPECT_EQ(s.meshDraws, 3) << "the walker and each car, merged on their own";
    const size_t all = s.movedVertices;
    EXPECT_GT(all, 0u);
    frames(1);
    EXPECT_EQ(s.movedVertices, 0u) << "nothing moved, nothing written";

    // Moving as a whole, by the body or by the figure, writes no vertex and
    // draws it at its new place.
    struct Move {
        const char* what;
        Transform* t;
        Vec3 by;
    };
    for (const Move& m : {Move{"the body", &walker.transform(), {1, 0, 0}}, Move{"the figure", &figure, {0, 0.5f, 0}}}) {
        m.t->setLocalPosition(m.t->localPosition() + m.by);
        frames(1);
        EXPECT_EQ(s.movedVertices, 0u) << m.what;
        ASSERT_TRUE(renderer->readPixels(px));
        EXPECT_TRUE(blue(colourAt(figure.position() + Vec3{0, 1, 0}))) << m.what;
        EXPECT_TRUE(red(colourAt(arm.position()))) << m.what;
    }
    // A limb that moves against the rest: only its vertices, drawn where it went.
    const Vec3 before = arm.position();
    arm.setLocalPosition(arm.localPosition() + Vec3{0, 1.2f, 0});
    frames(1);
    EXPECT_GT(s.movedVertices, 0u);
    EXPECT_LT(s.movedVertices, all / 3);
    ASSERT_TRUE(renderer->readPixels(px));
    EXPECT_TRUE(red(colourAt(arm.position())));
    EXPECT_FALSE(red(colourAt(before))) << "the arm is not left behind where it was";

    // A part recoloured is baked again in its new colour.
    Material green;
    green.color = Color{0.1f, 0.8f, 0.2f, 1};
    arm.gameObject().getComponent<MeshRenderer>()->setMaterials({green});
    frames(1);
    EXPECT_GT(s.movedVertices, 0u);
    ASSERT_TRUE(renderer->readPixels(px));
    Rgb c = colourAt(arm.position());
    EXPECT_GT(c.g, c.r + 40) << c.r << "," << c.g << "," << c.b;

    // Without the shadow map every car has its blob shadow, not one for all of them.
    renderer->setQuality(RenderQuality::low());
    frames(1);
    EXPECT_EQ(s.shadowDraws, 3);
}
