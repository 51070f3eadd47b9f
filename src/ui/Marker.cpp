/*
 * Keeps one on-screen widget per marked target, held inside the screen margins and labelled with
 * the distance to the player. AddMarker creates a record shared by the list and the MarkerElement,
 * update moves its widget every frame, and RemoveMarker takes the same record out again.
 */
#include "ui/Marker.h"

#include "platform/Application.h"
#include "platform/render/Camera.h"
#include "platform/widgets/RectTransform.h"
#include "player/ThirdPersonUserControl.h"
#include "ui/MarkerElement.h"

using namespace engine;

VT_REGISTER(Marker, 0) {
    c.field("offset", &Marker::offset);
    c.field("uiMarker", &Marker::uiMarker);
    c.field("canvas", &Marker::canvas);
    c.field("camMain", &Marker::camMain);
    c.field("minX", &Marker::minX);
    c.field("minY", &Marker::minY);
}

void Marker::awake() {
    // The first marker keeps the role; a later one does not replace it while it lives.
    if (!instance) instance = this;
}

void Marker::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

// The far limits mirror the near margins: a width of 1920 with minX 50 gives a maxX of 1870.
void Marker::start() {
    m_Transform = &transform();
    // Not taken again if the screen changes size.
    maxX = static_cast<float>(Screen::width()) - minX;
    maxY = static_cast<float>(Screen::height()) - minY;
}

void Marker::AddMarker(MarkerElement& marker, Transform& target) {
    auto rec = std::make_shared<MarkerInfor>();
    // The element shares this record, which gives it the pointer RemoveMarker needs to find the
    // entry.
    marker.uiMarker = rec;
    rec->target = &target;
    // Without a template the record is still listed, but its widget links stay empty and update
    // draws nothing for it.
    if (GameObject* tpl = uiMarker.get()) {
        GameObject* w = Engine::current().instantiate(*tpl, canvas.get());
        rec->uiMarker = w;
        rec->img = w->getComponent<Image>();
        if (w->transform().childCount() > 0) rec->meter = w->transform().child(0)->gameObject().getComponent<Text>();
    }
    markers.push_back(std::move(rec));
}

void Marker::RemoveMarker(const std::shared_ptr<MarkerInfor>& marker) {
    if (!marker) return;
    // The widget is hidden, not destroyed; the list entry is then matched by pointer.
    if (GameObject* w = marker->uiMarker.get()) w->setActive(false);
    std::erase(markers, marker);
}

void Marker::update() {
    Camera* cam = camMain.get();
    Transform* self = m_Transform.get();
    if (!cam || !self) return;
    // With no player present, distances are measured from the world origin.
    const Vec3 playerAt = ThirdPersonUserControl::instance ? ThirdPersonUserControl::instance->position : Vec3{};
    const size_t n = markers.size();
    // Bounded by the starting count and the current size, so markers added during the loop wait
    // for the next frame and removals cannot run it past the end.
    for (size_t i = 0; i < n && i < markers.size(); ++i) {
        MarkerInfor& m = *markers[i];
        Transform* target = m.target.get();
        if (!target) continue;
        const Vec3 at = target->position();
        Vec3 screen = cam->worldToScreenPoint(at + offset);
        float x = screen.x, y = screen.y;
        // Behind the view the projection is mirrored: pin it to the other edge.
        if (Vec3::dot(at - self->position(), self->forward()) < 0)
            x = x < static_cast<float>(Screen::width() / 2) ? maxX : minX;
        // std::clamp is undefined when the upper bound is below the lower. A screen 80 wide with
        // minX 50 gives maxX 30, so the max raises the bound to 50.
        x = std::clamp(x, minX, std::max(minX, maxX));
        y = std::clamp(y, minY, std::max(minY, maxY));
        if (Image* img = m.img.get())
            if (auto* rt = img->gameObject().getComponent<RectTransform>()) rt->setScreenPosition({x, y});
        if (Text* meter = m.meter.get()) {
            // Cut to whole metres, 12.9 showing as "12 m"; the text is rebuilt only when that
            // number changes.
            const int metres = static_cast<int>((at - playerAt).length());
            if (metres != m.metresShown) {
                meter->text = std::to_string(metres) + " m";
                m.metresShown = metres;
            }
        }
    }
}
