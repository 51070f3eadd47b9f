// A receiver for widget handlers in tests: records what it was called with.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/Engine.h"

namespace testing_support {

// Calls are kept in the order they came, so a test can check both how often a handler ran and that
// nothing else did.
class WidgetProbe : public engine::Behaviour {
    VT_COMPONENT(WidgetProbe)
public:
    std::vector<std::string> calls;
    void Ping() { calls.push_back("Ping"); }
    void Fire(bool on) { calls.push_back(on ? "Fire:true" : "Fire:false"); }
    void Stop() { calls.push_back("Stop"); }
};

// An engine with a 1280x720 screen; the screen size is put back afterwards.
class WidgetTest : public EngineTest {
protected:
    // The old size is read before it is overwritten, and the new one is in place before the engine
    // starts.
    void SetUp() override {
        oldW_ = engine::Screen::width();
        oldH_ = engine::Screen::height();
        engine::Screen::setSize(1280, 720);
        startEngine();
    }
    void TearDown() override { engine::Screen::setSize(oldW_, oldH_); }

    // A widget object: {"name", rect {anchoredPosition, sizeDelta, ...}, components..., children...}.
    static nlohmann::json widget(const std::string& name, nlohmann::json rect, nlohmann::json components = nlohmann::json::array(),
                                 nlohmann::json children = nlohmann::json::array()) {
        // The RectTransform goes in front of the given components. They are taken by value, so a
        // test can pass the same array to several widgets.
        nlohmann::json rt = nlohmann::json::object();
        rt["type"] = "RectTransform";
        rt["fields"] = rect;
        components.insert(components.begin(), rt);
        return {{"name", name}, {"components", components}, {"children", children}};
    }
    static nlohmann::json canvas(const std::string& name, nlohmann::json children, nlohmann::json fields = nlohmann::json::object()) {
        return {{"name", name},
                {"components", {{{"type", "Canvas"}, {"fields", fields}}}},
                {"children", children}};
    }
    // Returns the first root only; the others have to be looked up by name. A failed spawn is
    // recorded as a test failure and gives null.
    engine::GameObject* spawn(nlohmann::json objects) {
        auto roots = eng().scenes().spawnData(objects, "widget fixture");
        EXPECT_FALSE(roots.empty());
        return roots.empty() ? nullptr : roots.front();
    }
    // Null when there is no object called Probe or it lacks the component.
    WidgetProbe* probe() {
        auto* go = eng().find("Probe");
        return go ? go->getComponent<WidgetProbe>() : nullptr;
    }

private:
    int oldW_ = 0, oldH_ = 0;
};

}  // namespace testing_support
