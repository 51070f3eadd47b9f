// The interface at the shapes phones and tablets have, with what their
// notches, camera holes and rounded corners hide: on every screen of the game
// (menus, level selection, each form's controls, the pause dialog, the
// pop-ups, the end screens) no control a finger could reach leaves the
// screen, reaches under the hidden edges or lies over another.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/HoldButton.h"
#include "platform/widgets/RectTransform.h"
#include "ui/Marker.h"
#include "ui/MarkerElement.h"

using namespace engine;
using game_tests::GameTest;

namespace {

struct Shape {
    const char* name;
    int width, height;
    SafeInsets hidden;  // at the left, top, right and bottom
};

// Landscape, as the game is played. A punch hole or a notch at one short
// side, rounded corners at the bottom; the 16:9 phone shows all of itself.
const Shape kShapes[] = {
    {"Phone20by9", 2400, 1080, {120, 0, 40, 30}},
    {"Phone19_5by9", 2340, 1080, {0, 0, 132, 30}},
    {"Phone16by9", 1920, 1080, {}},
    {"Tablet4by3", 2048, 1536, {0, 0, 0, 24}},
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name << " " << s.width << "x" << s.height; }

struct Placed {
    std::string path;
    UiRect rect;
};

std::string pathOf(const GameObject& go) {
    std::string p = go.name();
    for (const Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

class PhoneLayout : public GameTest, public testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Screen::setSize(GetParam().width, GetParam().height);
        Screen::setSafeInsets(GetParam().hidden);
    }
    void TearDown() override {
        Screen::setSafeInsets({});
        Screen::setSize(1280, 720);
        GameTest::TearDown();
    }

    // The controls a finger could reach now: shown, and not wholly under a
    // dialog's backdrop or another control.
    std::vector<Placed> reachable() {
        std::vector<Placed> out;
        std::vector<Behaviour*> handlers;  // every widget a finger works
        for (Button* b : eng().findObjectsOfType<Button>()) handlers.push_back(b);
        for (HoldButton* b : eng().findObjectsOfType<HoldButton>()) handlers.push_back(b);
        for (Joystick* b : eng().findObjectsOfType<Joystick>()) handlers.push_back(b);
        for (Behaviour* h : handlers) {
            GameObject& go = h->gameObject();
            if (!h->isActiveAndEnabled() || !Canvas::isShown(go)) continue;
            auto* rt = RectTransform::of(go);
            if (!rt) continue;
            UiRect r = rt->screenRect();
            // Reachable where a finger on some of it meets it.
            bool reached = false;
            for (float fx : {0.25f, 0.5f, 0.75f})
                for (float fy : {0.25f, 0.5f, 0.75f}) {
                    Graphic* hit = Canvas::raycast({r.x + fx * r.width, r.y + fy * r.height});
                    reached |= hit && pointerHandlerOf(&hit->gameObject()) == h;
                }
            if (reached) out.push_back({pathOf(go), r});
        }
        return out;
    }

    // What must hold on the screen as it is now, `screen` naming it.
    void expectLaidOut(const std::string& screen, size_t atLeast) {
        SCOPED_TRACE(screen);
        frames(1);
        const Shape& s = GetParam();
        const float left = static_cast<float>(s.hidden.left), bottom = static_cast<float>(s.hidden.bottom);
        const float right = static_cast<float>(s.width - s.hidden.right);
        const float top = static_cast<float>(s.height - s.hidden.top);
        constexpr float kSlack = 0.5f;  // rounding of the layout
        std::vector<Placed> controls = reachable();
        EXPECT_GE(controls.size(), atLeast) << "controls a finger could reach";
        for (const Placed& c : controls) {
            const UiRect& r = c.rect;
            EXPECT_TRUE(r.x >= left - kSlack && r.y >= bottom - kSlack && r.xMax() <= right + kSlack &&
                        r.yMax() <= top + kSlack)
                << c.path << " at " << r.x << "," << r.y << " size " << r.width << "x" << r.height
                << " leaves the part of the screen that shows whole";
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const UiRect &a = controls[i].rect, &b = controls[j].rect;
                float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
                float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
                EXPECT_FALSE(w > kSlack && h > kSlack) << controls[i].path << " overlaps " << controls[j].path;
            }
    }
    void click(const std::string& path) {
        GameObject* g = obj(path);
        ASSERT_NE(g, nullptr) << path;
        ASSERT_TRUE(g->getComponent<Button>()->click()) << path;
    }
};

}  // namespace

TEST_P(PhoneLayout, MenusAndLevelSelection) {
    makeAdManager();
    ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
    expectLaidOut("the main menu", 4);
    click("Menu/RateButton");
    expectLaidOut("the rating pop-up", 6);
    click("Menu/RatePopup/Close");
    click("Menu/QuitButton");
    expectLaidOut("the quit pop-up", 2);
    click("Menu/QuitPopup/No");
    click("Menu/SettingsButton");
    expectLaidOut("the settings", 15);
    click("Settings/Page/KeysButton");
    expectLaidOut("the settings' keys", 14);
    click("Settings/KeysPage/BackButton");
    click("Settings/Page/BackButton");

    ASSERT_TRUE(eng().scenes().openScene("LevelSelection"));
    expectLaidOut("level selection", 3);
    click("LevelSelection/BtnMission");
    expectLaidOut("the missions' first page", 11);
    click("LevelSelection/MissionPanel/Page1/Right");
    expectLaidOut("the missions' second page", 12);
}

TEST_P(PhoneLayout, EveryScreenOfPlay) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->Skip_Logic();
    expectLaidOut("the robot's controls", 8);
    gm->Transformation(2);
    seconds(2);
    expectLaidOut("the car's controls", 4);
    gm->Transformation(3);
    seconds(2);
    set(progress::unlockSkillKey(0), 1);
    gm->Transformation(0);
    seconds(2);
    expectLaidOut("the crocodile's controls", 8);
    gm->Transformation(1);
    seconds(2);

    ui->Pause();
    expectLaidOut("the pause dialog", 4);
    click("Canvas1/PauseDialouge/SettingsButton");
    expectLaidOut("the settings over the pause dialog", 15);
    click("Settings/Page/BackButton");
    ui->Resume();
    ui->showPopUpAds();
    expectLaidOut("the energy pop-up", 2);
    ui->hidePopUpAds();
    ui->showPopUpUnlockSkill(1);
    expectLaidOut("the skill pop-up", 2);
    ui->hidePopupUnlockSkill();
    ui->GameOverUI(true);
    expectLaidOut("the win screen", 3);
}

// Targets all round the camera, above and below it: each marker, pinned to
// an edge or not, shows whole inside the safe part of the screen and lies
// over no control, bar or the minimap.
TEST_P(PhoneLayout, MarkersStayWholeInTheSafeAreaAndOffTheInterface) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->Skip_Logic();
    frames(1);
    Transform& cam = obj("Main Camera")->transform();
    for (int deg = 0; deg < 360; deg += 15)
        for (float up : {-30.0f, 0.0f, 8.0f, 60.0f}) {
            const float a = static_cast<float>(deg) * kDeg2Rad;
            GameObject* g = eng().createObject("Target");
            g->transform().setPosition(cam.position() + cam.forward() * (std::cos(a) * 50) + cam.right() * (std::sin(a) * 50) +
                                       Vec3{0, up, 0});
            g->addComponent<MarkerElement>();
        }
    frames(3);
    const Shape& s = GetParam();
    const UiRect room{static_cast<float>(s.hidden.left), static_cast<float>(s.hidden.bottom),
                      static_cast<float>(s.width - s.hidden.left - s.hidden.right),
                      static_cast<float>(s.height - s.hidden.top - s.hidden.bottom)};
    std::vector<Placed> interfaceParts = reachable();
    for (const char* path : {"HUD/Bars/HealthBar", "HUD/Bars/TimeBar", "HUD/Bars/EnergyBar", "HUD/Bars/Points",
                             "Canvas/MiniMap"})
        interfaceParts.push_back({path, RectTransform::of(*obj(path))->screenRect()});
    ASSERT_NE(Marker::instance.get(), nullptr);
    ASSERT_GE(Marker::instance->markers.size(), 96u);
    int pinned = 0;
    for (const auto& m : Marker::instance->markers) {
        GameObject* w = m->uiMarker.get();
        ASSERT_NE(w, nullptr);
        // The picture and its distance below it.
        UiRect r = RectTransform::of(*w)->screenRect();
        for (int i = 0; i < w->transform().childCount(); ++i) {
            UiRect c = RectTransform::of(w->transform().child(i)->gameObject())->screenRect();
            const float x0 = std::min(r.x, c.x), y0 = std::min(r.y, c.y);
            r = {x0, y0, std::max(r.xMax(), c.xMax()) - x0, std::max(r.yMax(), c.yMax()) - y0};
        }
        const std::string where = "marker at " + std::to_string(r.x) + "," + std::to_string(r.y) + " size " +
                                  std::to_string(r.width) + "x" + std::to_string(r.height);
        EXPECT_TRUE(r.x >= room.x - 0.5f && r.y >= room.y - 0.5f && r.xMax() <= room.xMax() + 0.5f &&
                    r.yMax() <= room.yMax() + 0.5f)
            << where << " is not whole inside the safe area";
        for (const Placed& p : interfaceParts) {
            const float w2 = std::min(r.xMax(), p.rect.xMax()) - std::max(r.x, p.rect.x);
            const float h2 = std::min(r.yMax(), p.rect.yMax()) - std::max(r.y, p.rect.y);
            EXPECT_FALSE(w2 > 0.5f && h2 > 0.5f) << where << " lies over " << p.path;
        }
        pinned += r.x < room.x + 60 || r.xMax() > room.xMax() - 60 || r.y < room.y + 60 || r.yMax() > room.yMax() - 60;
    }
    EXPECT_GE(pinned, 30) << "markers at the screen's edges";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PhoneLayout, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });
