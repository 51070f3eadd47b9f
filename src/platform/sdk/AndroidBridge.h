// Calls on named Java classes and objects, as the game makes them on a phone:
// static fields and methods by class name, methods on returned objects. On
// the desktop, HostAndroidBridge emulates the few classes the game uses.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/Application.h"

namespace engine {

// A Java value: nothing, an integer, a text or an object (an id of the bridge's).
struct JavaObject {
    int id = 0;
    std::string className;
    bool operator==(const JavaObject&) const = default;
};
using JavaValue = std::variant<std::monostate, int, std::string, JavaObject>;

class AndroidBridge {
public:
    // The engine's player class on the phone, holding the running activity;
    // it lives in the application's package.
    static std::string playerClass() { return Application::identifier() + ".engine.PlayerActivity"; }

    virtual ~AndroidBridge() = default;
    virtual JavaValue getStatic(const std::string& className, const std::string& field) = 0;
    virtual JavaValue callStatic(const std::string& className, const std::string& method,
                                 const std::vector<JavaValue>& args) = 0;
    virtual JavaValue call(const JavaValue& object, const std::string& method, const std::vector<JavaValue>& args) = 0;
    // Advances what the emulation does over time (called on the main loop).
    virtual void tick(float /*realDt*/) {}
};

class NullAndroidBridge : public AndroidBridge {
public:
    JavaValue getStatic(const std::string&, const std::string&) override { return {}; }
    JavaValue callStatic(const std::string&, const std::string&, const std::vector<JavaValue>&) override { return {}; }
    JavaValue call(const JavaValue&, const std::string&, const std::vector<JavaValue>&) override { return {}; }
};

std::string describe(const JavaValue& v);

}  // namespace engine
