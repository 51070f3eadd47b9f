/*
 * Answers calls on Java classes by comparing class and member names, after recording and tracing
 * each call, so unknown ones are on record too. Toasts take two steps: makeText stores text and
 * duration under a new object id, and show looks them up by that id. Notifications wait in a list
 * that tick() counts down; a due one is shown as a toast and moves to the shown list. Both paths
 * end in showToast(). Wrong arguments and unknown members are logged and give an empty value.
 */
#include "platform/sdk/HostAndroidBridge.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Toast.h"

namespace engine {

namespace {
constexpr const char* kToast = "android.widget.Toast";
// New objects are numbered from 2, so no toast can take this id. The context and the intent carry
// it as well and differ from the activity only in class name.
constexpr int kActivityId = 1;
constexpr const char* kPushUtil = "com.example.abc.pushnoty2.PushUtil";
constexpr const char* kContext = "android.content.Context";
constexpr const char* kIntent = "android.content.Intent";

nlohmann::json argsJson(const std::vector<JavaValue>& args) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& v : args) a.push_back(describe(v));
    return a;
}
}  // namespace

// Text is quoted so that it can be told from a number: the integer 5 gives 5, the text 5 gives
// "5". The activity gives android.app.Activity#1, and an empty value gives null.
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
    if (className == playerClass() && field == "currentActivity") return JavaObject{kActivityId, "android.app.Activity"};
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
        // The size is tested first, which keeps the reads of args[1] and args[2] in range. The
        // activity in args[0] may be of any kind.
        if (args.size() != 3 || !std::holds_alternative<std::string>(args[1]) || !std::holds_alternative<int>(args[2])) {
            Log::error("android bridge: Toast.makeText expects (activity, text, duration), got " +
                       argsJson(args).dump());
            return {};
        }
        JavaObject t = newObject(kToast);
        // The entry stays after the toast is shown, so show can be called on the same object
        // again.
        toastData_[t.id] = {std::get<std::string>(args[1]), std::get<int>(args[2])};
        return t;
    }
    if (className == kPushUtil) return plugin(method, args);
    Log::warning("android bridge: unknown static method " + className + "." + method);
    return {};
}

// The three helpers check the index before the type, so a short argument list fails the test
// instead of being read past its end.
JavaValue HostAndroidBridge::plugin(const std::string& method, const std::vector<JavaValue>& args) {
    auto isObject = [&](size_t i) { return i < args.size() && std::holds_alternative<JavaObject>(args[i]); };
    auto isInt = [&](size_t i) { return i < args.size() && std::holds_alternative<int>(args[i]); };
    auto isText = [&](size_t i) { return i < args.size() && std::holds_alternative<std::string>(args[i]); };
    if (method == "start" || method == "startSpecial") {
        if (args.size() != 7 || !isObject(0) || !isText(1) || !isInt(2) || !isText(3) || !isText(4) || !isInt(5) ||
            !isText(6)) {
            Log::error("android bridge: PushUtil." + method +
                       " expects (context, activity class, id, title, text, delay, callback), got " +
                       argsJson(args).dump());
            return {};
        }
        Notification n;
        n.id = std::get<int>(args[2]);
        n.title = std::get<std::string>(args[3]);
        n.text = std::get<std::string>(args[4]);
        // A negative delay counts as 0, which makes the notification due at the next tick.
        n.wait = static_cast<float>(std::max(0, std::get<int>(args[5])));
        n.callback = std::get<std::string>(args[6]);
        n.special = method == "startSpecial";
        // Ids are not made unique: scheduling id 7 twice leaves two entries, and cancelling 7
        // drops both.
        scheduled_.push_back(n);
        return {};
    }
    if (method == "CancelScheduledNotification") {
        if (args.size() != 2 || !isObject(0) || !isInt(1)) {
            Log::error("android bridge: PushUtil.CancelScheduledNotification expects (activity, id), got " +
                       argsJson(args).dump());
            return {};
        }
        const int id = std::get<int>(args[1]);
        std::erase_if(scheduled_, [id](const Notification& n) { return n.id == id; });
        return {};
    }
    if (method == "clearAllNotification") {
        // Only the shown list is emptied; notifications still waiting will show when due.
        shown_.clear();
        return {};
    }
    Log::warning(std::string("android bridge: unknown static method ") + kPushUtil + "." + method);
    return {};
}

void HostAndroidBridge::showToast(const std::string& text, float seconds) {
    // Recorded whether a handler or the on-screen toast takes the text.
    toasts_.push_back(text);
    if (toastHandler_) toastHandler_(text, seconds);
    else Toast::show(text, seconds);
}

void HostAndroidBridge::tick(float realDt) {
    // The iterator moves on only past entries that stay, since erase() already returns the next
    // one. With a wait of 1.0 and ticks of 0.4 the rest is 0.6, then 0.2, then below zero, so it
    // shows on the third tick.
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        it->wait -= realDt;
        if (it->wait > 0) {
            ++it;
            continue;
        }
        // The desktop's notification shade is the game's own toast.
        Services::trace("android", "notification", {{"id", it->id}, {"title", it->title}});
        showToast(it->title + ": " + it->text, kLongSeconds);
        // Copied before the erase below destroys the entry.
        shown_.push_back(*it);
        it = scheduled_.erase(it);
    }
}

JavaValue HostAndroidBridge::call(const JavaValue& object, const std::string& method,
                                  const std::vector<JavaValue>& args) {
    // An empty value, a number or a text as receiver leaves this null; the call is then recorded
    // under the class "null" and ends in the warning at the bottom.
    const JavaObject* o = std::get_if<JavaObject>(&object);
    std::string cls = o ? o->className : "null";
    calls_.push_back({"call", cls, method, args});
    Services::trace("android", "call", {{"object", describe(object)}, {"member", method}, {"args", argsJson(args)}});
    if (o && cls == kToast && method == "show") {
        auto it = toastData_.find(o->id);
        // A toast object whose id did not come from makeText shows nothing, without a message.
        if (it == toastData_.end()) return {};
        // Duration 1 lasts 3.5 seconds, and every other value 2 seconds.
        showToast(it->second.first, it->second.second == 1 ? kLongSeconds : kShortSeconds);
        return {};
    }
    // Matched by id and not by class, so the context and the intent, which share the id, answer
    // these two methods as well.
    if (o && o->id == kActivityId && method == "getApplicationContext") return JavaObject{kActivityId, kContext};
    if (o && o->id == kActivityId && method == "getIntent") return JavaObject{kActivityId, kIntent};
    if (o && cls == kIntent) {
        // A missing or non-text first argument is looked up as an empty key.
        const std::string key = !args.empty() && std::holds_alternative<std::string>(args[0]) ? std::get<std::string>(args[0]) : "";
        auto extra = extras_.find(key);
        // JavaValue has no boolean, so the answer is 1 or 0.
        if (method == "hasExtra") return extra != extras_.end() ? 1 : 0;
        if (method == "getStringExtra") return extra != extras_.end() ? JavaValue{extra->second} : JavaValue{};
        if (method == "removeExtra") {
            // The extras belong to the bridge and not to one intent object, so a removed one is
            // gone for every later getIntent too.
            if (extra != extras_.end()) extras_.erase(extra);
            return {};
        }
    }
    Log::warning("android bridge: unknown method " + cls + "." + method + " on " + describe(object));
    return {};
}

}  // namespace engine
