/*
 * Answers Java-style calls, given by class and member name, without any Java behind them. Each
 * access is first recorded in calls_ and traced, then matched against the few names known here:
 * the current activity and the toast class. A toast takes two steps that share toastData_:
 * makeText stores text and duration under a new object's id, and show looks them up by that id. An
 * unknown member logs a warning and returns a default value.
 */
#include "platform/services/HostAndroidBridge.h"

#include "platform/Log.h"
#include "platform/services/Services.h"
#include "platform/ui/Toast.h"

namespace engine {

namespace {
constexpr const char* kToast = "android.widget.Toast";
// The activity's fixed id. newObject() has to hand out other numbers for object ids to stay
// distinct.
constexpr int kActivityId = 1;

nlohmann::json argsJson(const std::vector<JavaValue>& args) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& v : args) a.push_back(describe(v));
    return a;
}
}  // namespace

// Strings are put in quotes so that the text "1" and the number 1 look different in a trace.
// Objects read as class and id, such as android.app.Activity#1.
std::string describe(const JavaValue& v) {
    if (std::holds_alternative<int>(v)) return std::to_string(std::get<int>(v));
    if (std::holds_alternative<std::string>(v)) return "\"" + std::get<std::string>(v) + "\"";
    if (std::holds_alternative<JavaObject>(v)) {
        auto& o = std::get<JavaObject>(v);
        return o.className + "#" + std::to_string(o.id);
    }
    return "null";
}

JavaObject HostAndroidBridge::newObject(const std::string& cls) { return JavaObject{nextId_++, cls}; }

JavaValue HostAndroidBridge::getStatic(const std::string& className, const std::string& field) {
    calls_.push_back({"getStatic", className, field, {}});
    Services::trace("android", "getStatic", {{"class", className}, {"member", field}});
    if (className == kPlayerClass && field == "currentActivity") return JavaObject{kActivityId, "android.app.Activity"};
    if (className == kToast && field == "LENGTH_SHORT") return 0;
    if (className == kToast && field == "LENGTH_LONG") return 1;
    Log::warning("android bridge: unknown static field " + className + "." + field);
    return {};
}

JavaValue HostAndroidBridge::callStatic(const std::string& className, const std::string& method,
                                        const std::vector<JavaValue>& args) {
    calls_.push_back({"callStatic", className, method, args});
    Services::trace("android", "callStatic", {{"class", className}, {"member", method}, {"args", argsJson(args)}});
    if (className == kToast && method == "makeText") {
        // The count is tested first, so the indexes that follow are in range. The first argument,
        // the activity, may hold any value.
        if (args.size() != 3 || !std::holds_alternative<std::string>(args[1]) || !std::holds_alternative<int>(args[2])) {
            Log::error("android bridge: Toast.makeText expects (activity, text, duration), got " +
                       argsJson(args).dump());
            return {};
        }
        JavaObject t = newObject(kToast);
        toastData_[t.id] = {std::get<std::string>(args[1]), std::get<int>(args[2])};
        return t;
    }
    Log::warning("android bridge: unknown static method " + className + "." + method);
    return {};
}

JavaValue HostAndroidBridge::call(const JavaValue& object, const std::string& method,
                                  const std::vector<JavaValue>& args) {
    const JavaObject* o = std::get_if<JavaObject>(&object);
    std::string cls = o ? o->className : "null";
    calls_.push_back({"call", cls, method, args});
    Services::trace("android", "call", {{"object", describe(object)}, {"member", method}, {"args", argsJson(args)}});
    if (o && cls == kToast && method == "show") {
        // The entry stays in the map after showing, so the same toast object can be shown again.
        auto it = toastData_.find(o->id);
        if (it == toastData_.end()) return {};
        toasts_.push_back(it->second.first);
        // Only a duration of 1, the value given out for LENGTH_LONG, selects the long time; other
        // numbers count as short.
        float seconds = it->second.second == 1 ? kLongSeconds : kShortSeconds;
        if (toastHandler_) toastHandler_(it->second.first, seconds);
        else Toast::show(it->second.first, seconds);
        return {};
    }
    Log::warning("android bridge: unknown method " + cls + "." + method + " on " + describe(object));
    return {};
}

}  // namespace engine
