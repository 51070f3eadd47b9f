#include "platform/harness/InputPort.h"

#include <set>
#include <vector>

#include "platform/Engine.h"
#include "platform/Trace.h"
#include "platform/ui/Button.h"

namespace engine::harness {
namespace {

constexpr const char* kKindNames[] = {"press", "release", "click", "drag", "drag_end", "key_down", "key_up"};

// Taps on buttons: a press followed by a release on the same button is a
// click, as a finger lifting over the button it went down on.
class ButtonTapDriver : public InputDriver {
public:
    InputResult apply(const InputEvent& e) override {
        using K = InputEvent::Kind;
        if (e.kind != K::Press && e.kind != K::Release && e.kind != K::Click) return InputResult::Unsupported;
        GameObject* go = findObjectAnyState(e.target);
        if (!go) {
            pressed_.erase(e.target);
            return InputResult::Missing;
        }
        Button* b = go->getComponent<Button>();
        if (!b) return InputResult::NotAWidget;
        if (!go->activeInHierarchy() || !b->enabled()) {
            pressed_.erase(e.target);
            return InputResult::Hidden;
        }
        if (!b->interactable) {
            pressed_.erase(e.target);
            return InputResult::NotInteractable;
        }
        if (e.kind == K::Press) {
            pressed_.insert(e.target);
            return InputResult::Ok;
        }
        if (e.kind == K::Release && !pressed_.erase(e.target)) return InputResult::Ok;  // lifted, never went down
        b->click();
        return InputResult::Ok;
    }

private:
    std::set<std::string> pressed_;
};

std::unique_ptr<InputDriver>& driver() {
    static std::unique_ptr<InputDriver> d;
    return d;
}
std::vector<std::pair<int, std::function<void(const InputEvent&)>>>& observers() {
    static std::vector<std::pair<int, std::function<void(const InputEvent&)>>> o;
    return o;
}
int nextObserver = 1;

}  // namespace

const char* resultName(InputResult r) {
    switch (r) {
        case InputResult::Ok: return "ok";
        case InputResult::Missing: return "missing";
        case InputResult::Hidden: return "hidden";
        case InputResult::NotInteractable: return "not_interactable";
        case InputResult::NotAWidget: return "not_a_widget";
        case InputResult::Unsupported: return "unsupported";
    }
    return "?";
}

nlohmann::json InputEvent::toJson() const {
    nlohmann::json j = {{"action", kKindNames[static_cast<int>(kind)]}, {"target", target}};
    if (kind == Kind::Drag) {
        j["x"] = x;
        j["y"] = y;
    }
    return j;
}

bool InputEvent::fromJson(const nlohmann::json& j, InputEvent& out) {
    if (!j.is_object() || !j.contains("action") || !j["action"].is_string() || !j.contains("target") ||
        !j["target"].is_string())
        return false;
    std::string a = j["action"].get<std::string>();
    int k = -1;
    for (int i = 0; i < 7; ++i)
        if (a == kKindNames[i]) k = i;
    if (k < 0) return false;
    out.kind = static_cast<Kind>(k);
    out.target = j["target"].get<std::string>();
    if (out.kind == Kind::Drag) {
        if (!j.contains("x") || !j.contains("y") || !j["x"].is_number() || !j["y"].is_number()) return false;
        out.x = j["x"].get<float>();
        out.y = j["y"].get<float>();
    }
    return true;
}

void setInputDriver(std::unique_ptr<InputDriver> d) { driver() = std::move(d); }

InputResult giveInput(const InputEvent& e) {
    for (auto& [id, fn] : std::vector(observers())) fn(e);
    if (!driver()) driver() = std::make_unique<ButtonTapDriver>();
    InputResult r = driver()->apply(e);
    // Stamped once the input took effect, so it can carry what the finger met.
    if (Trace::enabled()) {
        nlohmann::json rec = e.toJson();
        rec["result"] = resultName(r);
        Trace::emit("input", std::move(rec));
    }
    return r;
}

int addInputObserver(std::function<void(const InputEvent&)> fn) {
    int id = nextObserver++;
    observers().emplace_back(id, std::move(fn));
    return id;
}

void removeInputObserver(int id) {
    auto& o = observers();
    std::erase_if(o, [&](auto& p) { return p.first == id; });
}

GameObject* findObjectAnyState(const std::string& path) {
    if (!Engine::exists()) return nullptr;
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (GameObject* r : Engine::current().roots()) {
        if (r->isDestroyed() || r->name() != head) continue;
        if (slash == std::string::npos) return r;
        if (Transform* t = r->transform().find(std::string_view(path).substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

}  // namespace engine::harness
