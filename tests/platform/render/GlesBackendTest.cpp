// The OpenGL ES 3.0 path through Mesa's surfaceless EGL, next to the desktop
// OpenGL 3.3 core one: the same scene gives the same picture, the two may be
// used by turns in one process, and a frame raises no OpenGL error.
#include <gmock/gmock.h>

#include <set>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/render/GLBackend.h"
#include "platform/render/Renderer.h"

using namespace engine;

namespace {

class GlesBackendTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        Application::resetForTests();
        startEngine();
        renderer = Renderer::instance();
        ASSERT_NE(renderer, nullptr);
        // Lit ground, a textured-free box with fog behind, and interface
        // colour, text and a translucent panel over it.
        eng().scenes().spawnData(nlohmann::json::parse(R"([
            {"name": "Cam", "tag": "MainCamera", "position": [0, 4, -12], "rotation": [15, 0, 0],
             "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "farClipPlane": 120,
                                                           "backgroundColor": [0.6, 0.75, 0.9]}}]},
            {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light"}]},
            {"name": "Ground", "components": [{"type": "MeshFilter", "fields": {"mesh": "plane", "size": [200, 0, 200]}},
                                              {"type": "MeshRenderer", "fields": {"isStatic": true, "materials": ["#6b6f73"]}}]},
            {"name": "Box", "position": [1, 1, 0], "rotation": [0, 30, 0],
             "components": [{"type": "MeshFilter", "fields": {"size": [3, 2, 2]}},
                            {"type": "MeshRenderer", "fields": {"materials": ["#4a78b0"]}}]}
        ])"), "gles fixture");
    }
    void TearDown() override {
        GLBackend::setPreferredApi(GLApi::Core33);
        Application::resetForTests();
    }
    // One frame drawn through `api`, with a bit of interface over it.
    Pixels draw(GLApi api) {
        std::string err;
        auto backend = GLBackend::createOffscreen(200, 120, api, &err);
        EXPECT_TRUE(backend) << err;
        if (!backend) return {};
        GLBackend* gl = backend.get();
        EXPECT_EQ(gl->api(), api);
        Screen::setSize(200, 120);
        renderer->setBackend(std::move(backend));
        renderer->uiRect(10, 10, 60, 30, Color{0.9f, 0.2f, 0.1f, 0.6f});
        renderer->uiText("FIRE", 10, 10, 60, 30, 14, Color::white(), 1);
        renderer->renderNow();
        EXPECT_EQ(gl->errorsSeen(), 0) << GLBackend::apiName(api);
        Pixels px;
        EXPECT_TRUE(renderer->readPixels(px));
        return px;
    }
    Renderer* renderer = nullptr;
};

int largestDifference(const Pixels& a, const Pixels& b) {
    int most = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return most;
}

}  // namespace

TEST_F(GlesBackendTest, TheSameSceneGivesTheSamePictureOnBothPathsByTurns) {
    Pixels core = draw(GLApi::Core33);
    Pixels es = draw(GLApi::ES30);
    EXPECT_STREQ(renderer->backend().name(), "offscreen OpenGL ES");
    ASSERT_EQ(es.width, core.width);
    ASSERT_EQ(es.height, core.height);
    ASSERT_EQ(es.rgba.size(), core.rgba.size());
    EXPECT_LE(largestDifference(core, es), 8);
    // Not two blank pictures: sky, ground, box and panel are all there.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < es.rgba.size(); i += 4)
        colours.insert(uint32_t(es.rgba[i]) << 16 | uint32_t(es.rgba[i + 1]) << 8 | es.rgba[i + 2]);
    EXPECT_GT(colours.size(), 20u);
    // Back to the desktop path in the same process, and to ES again.
    EXPECT_LE(largestDifference(core, draw(GLApi::Core33)), 8);
    EXPECT_LE(largestDifference(core, draw(GLApi::ES30)), 8);
}

TEST_F(GlesBackendTest, TheProgramsApiChoosesTheOffscreenPath) {
    GLBackend::setPreferredApi(GLApi::ES30);
    std::string err;
    ASSERT_TRUE(renderer->startOffscreen(64, 48, &err)) << err;
    EXPECT_STREQ(renderer->backend().name(), "offscreen OpenGL ES");
    GLBackend::setPreferredApi(GLApi::Core33);
    ASSERT_TRUE(renderer->startOffscreen(64, 48, &err)) << err;
    EXPECT_STREQ(renderer->backend().name(), "offscreen OpenGL");
}
