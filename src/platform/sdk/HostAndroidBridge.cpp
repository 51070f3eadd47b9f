/*
 * Emulates the Java classes the game calls by matching class and member names as text. Each call
 * is first recorded in calls_ and traced, then answered; an unknown name logs a warning and yields
 * an empty value. Toasts are made by callStatic() and shown by call(), joined through toastData_.
 * Notifications go through plugin() into scheduled_, which is mirrored to a file at each change,
 * and deliverDue(), run from tick() and plugin(), moves the due ones to shown_.
 */
#include "platform/sdk/HostAndroidBridge.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>

#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Toast.h"

namespace engine {

namespace {
constexpr const char* kToast = "android.widget.Toast";
// call() recognises the activity by this id alone, so newObject() must never hand it out.
constexpr int kActivityId = 1;
constexpr const char* kPushUtil = "com.example.abc.pushnoty2.PushUtil";
constexpr const char* kContext = "android.content.Context";
constexpr const char* kIntent = "android.content.Intent";

// Arguments become their describe() texts, so an integer 5 appears as the string "5" in traces and
// error lines.
nlohmann::json argsJson(const std::vector<JavaValue>& args) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& v : args) a.push_back(describe(v));
    return a;
}

// A schedule holds a handful of notifications; a larger file is not one.
constexpr size_t kMaxScheduleBytes = 1u << 20;

int64_t systemClock() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// One notification of the schedule file; false with *why naming the member.
bool readNotification(const nlohmann::json& j, HostAndroidBridge::Notification& n, std::string* why) {
    if (!j.is_object()) {
        *why = "not an object";
        return false;
    }
    // Copies a text member into out, or sets *why and leaves out as it was.
    auto text = [&](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) {
            *why = std::string("\"") + key + "\" is not a text";
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    // The range is checked on the 64-bit value, before the cast to int below could cut it short.
    auto id = j.find("id");
    if (id == j.end() || !id->is_number_integer() || id->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
        id->get<int64_t>() > std::numeric_limits<int32_t>::max()) {
        *why = "\"id\" is not a 32-bit integer";
        return false;
    }
    auto due = j.find("due");
    if (due == j.end() || !due->is_number_integer()) {
        *why = "\"due\" is not a whole number of seconds";
        return false;
    }
    auto special = j.find("special");
    if (special == j.end() || !special->is_boolean()) {
        *why = "\"special\" is not true or false";
        return false;
    }
    n.id = static_cast<int>(id->get<int64_t>());
    n.due = due->get<int64_t>();
    n.special = special->get<bool>();
    // Stops at the first bad member, so *why names that one. On failure n is only partly filled
    // and the caller must drop it.
    return text("title", n.title) && text("text", n.text) && text("callback", n.callback);
}

// For 0 this gives "1970-01-01 00:00:00 UTC", 23 characters, which fits the buffer with its
// terminator.
std::string utcText(int64_t t) {
    const std::time_t secs = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return out;
}
}  // namespace

HostAndroidBridge::HostAndroidBridge(Settings settings) : settings_(std::move(settings)) {
    // deliverDue() and plugin() call the clock without a check, so it has to be set here.
    if (!settings_.clock) settings_.clock = systemClock;
    load();
}

bool HostAndroidBridge::parseSchedule(std::string_view text, const std::string& label, std::vector<Notification>& out,
                                      std::string* error) {
    nlohmann::json j;
    if (!parseJsonText(text, label, j, error)) return false;
    // For anything but an object, j.end() is only a placeholder; the next line tests the type
    // first and never looks at the iterator then.
    auto list = j.is_object() ? j.find("scheduled") : j.end();
    if (!j.is_object() || list == j.end() || !list->is_array()) {
        *error = label + ": expected an object with the array \"scheduled\"";
        return false;
    }
    // Entries gather in a local list and replace out only when all of them are valid, so one bad
    // entry leaves the caller's list untouched. Messages count from 1: index 0 is "scheduled
    // notification 1".
    std::vector<Notification> read;
    for (size_t i = 0; i < list->size(); ++i) {
        Notification n;
        std::string bad;
        if (!readNotification((*list)[i], n, &bad)) {
            *error = label + ": scheduled notification " + std::to_string(i + 1) + ": " + bad;
            return false;
        }
        read.push_back(std::move(n));
    }
    out = std::move(read);
    return true;
}

std::string HostAndroidBridge::scheduleText(const std::vector<Notification>& list) {
    // Made an array explicitly, so an empty schedule is written as [] and not as null, which
    // parseSchedule() would refuse at the next start.
    nlohmann::json items = nlohmann::json::array();
    for (const Notification& n : list)
        items.push_back({{"id", n.id}, {"title", n.title}, {"text", n.text}, {"callback", n.callback},
                         {"special", n.special}, {"due", n.due}});
    // Texts from data may hold any byte: what is not UTF-8 is written as U+FFFD.
    return nlohmann::json{{"scheduled", items}}.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void HostAndroidBridge::load() {
    if (settings_.file.empty()) return;
    std::error_code ec;
    // No file means nothing has been saved yet, which is no error. The error_code overload keeps a
    // failed check from throwing.
    if (!std::filesystem::exists(settings_.file, ec)) return;
    std::string text, why;
    // Parsing runs only when reading succeeded, so why holds the reason of whichever step failed.
    if (readTextFile(settings_.file, text, kMaxScheduleBytes, &why) &&
        parseSchedule(text, settings_.file, scheduled_, &why))
        return;
    // Kept for a look, never deleted; the schedule starts empty (the game
    // cancels by the identifiers it remembers, so nothing is left behind).
    const std::string aside = settings_.file + ".bad";
    // rename() clears ec on success, so the message below tells about this move and not about the
    // earlier exists().
    std::filesystem::rename(settings_.file, aside, ec);
    Log::error("notifications: " + why + (ec ? "; it could not be moved aside (" + ec.message() + ")"
                                             : "; moved it to '" + aside + "'") +
               " and started with no scheduled notification");
}

void HostAndroidBridge::save() const {
    if (settings_.file.empty()) return;
    // Whole or not at all: a failed write leaves the last good schedule.
    std::string why;
    if (!writeTextFileAtomically(settings_.file, scheduleText(scheduled_), &why))
        Log::warning("notifications: the schedule could not be written to '" + settings_.file + "' (" + why + ")");
}

// Delivers every notification whose due time has come, in the order they were scheduled rather
// than by due time. The file is written once at the end, however many were delivered.
void HostAndroidBridge::deliverDue() {
    const int64_t now = settings_.clock();
    bool changed = false;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // Delivered as a device delivers it: outside the game, never on its screen.
        Services::trace("android", "notification", {{"id", it->id}, {"title", it->title}, {"text", it->text}});
        Log::debug("notification delivered (due " + utcText(it->due) + "): \"" + it->title + "\": \"" + it->text + "\"");
        // The handler runs while it points into scheduled_, so it must not schedule or cancel
        // through this bridge: that would invalidate the iterator.
        if (settings_.deliver) settings_.deliver(*it);
        // Copied before the erase destroys it; erase() then gives the next element, so this path
        // has no increment.
        shown_.push_back(*it);
        it = scheduled_.erase(it);
        changed = true;
    }
    if (changed) save();
}

// Text form for logs and traces: 5, "hi", android.app.Activity#1, or null for the empty value.
// Quotes inside a text are not escaped.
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
    // call() compares the stored duration with this 1 to choose the long display time.
    if (className == kToast && field == "LENGTH_LONG") return 1;
    Log::warning("android bridge: unknown static field " + className + "." + field);
    return {};
}

JavaValue HostAndroidBridge::callStatic(const std::string& className, const std::string& method,
                                        const std::vector<JavaValue>& args) {
    calls_.push_back({"callStatic", className, method, args});
    Services::trace("android", "callStatic", {{"class", className}, {"member", method}, {"args", argsJson(args)}});
    if (className == kToast && method == "makeText") {
        // Only the count covers the activity argument; its type is not checked. The text and
        // duration must hold the right types, because std::get below would throw otherwise.
        if (args.size() != 3 || !std::holds_alternative<std::string>(args[1]) || !std::holds_alternative<int>(args[2])) {
            Log::error("android bridge: Toast.makeText expects (activity, text, duration), got " +
                       argsJson(args).dump());
            return {};
        }
        JavaObject t = newObject(kToast);
        // The returned object carries just an id and a class name; text and duration wait here
        // until show. call() leaves the entry in place, so the same toast can be shown again.
        toastData_[t.id] = {std::get<std::string>(args[1]), std::get<int>(args[2])};
        return t;
    }
    if (className == kPushUtil) return plugin(method, args);
    Log::warning("android bridge: unknown static method " + className + "." + method);
    return {};
}

JavaValue HostAndroidBridge::plugin(const std::string& method, const std::vector<JavaValue>& args) {
    // These helpers check the index before the type, so a short argument list gives false.
    auto isObject = [&](size_t i) { return i < args.size() && std::holds_alternative<JavaObject>(args[i]); };
    auto isInt = [&](size_t i) { return i < args.size() && std::holds_alternative<int>(args[i]); };
    auto isText = [&](size_t i) { return i < args.size() && std::holds_alternative<std::string>(args[i]); };
    // Runs before the request itself, so a notification already due counts as shown: cancelling
    // its id no longer stops it, while clearAllNotification clears it.
    deliverDue();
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
        // A negative delay counts as 0. The due time then equals the present, and the next
        // deliverDue() sends it, since it holds back only later times.
        n.due = settings_.clock() + std::max(0, std::get<int>(args[5])) * kDelayUnitSeconds;
        n.callback = std::get<std::string>(args[6]);
        n.special = method == "startSpecial";
        // An id already in the list is not replaced: scheduling id 7 twice leaves two entries, and
        // both are delivered.
        scheduled_.push_back(n);
        save();
        return {};
    }
    if (method == "CancelScheduledNotification") {
        if (args.size() != 2 || !isObject(0) || !isInt(1)) {
            Log::error("android bridge: PushUtil.CancelScheduledNotification expects (activity, id), got " +
                       argsJson(args).dump());
            return {};
        }
        const int id = std::get<int>(args[1]);
        // Removes all entries with this id, and writes the file only if there were some.
        if (std::erase_if(scheduled_, [id](const Notification& n) { return n.id == id; }) > 0) save();
        return {};
    }
    if (method == "clearAllNotification") {
        // Only delivered notifications go; scheduled_ is unchanged, so nothing needs saving.
        shown_.clear();
        return {};
    }
    Log::warning(std::string("android bridge: unknown static method ") + kPushUtil + "." + method);
    return {};
}

// A handler, when set, takes the place of the on-screen toast; the text is recorded in toasts_
// either way.
void HostAndroidBridge::showToast(const std::string& text, float seconds) {
    toasts_.push_back(text);
    if (toastHandler_) toastHandler_(text, seconds);
    else Toast::show(text, seconds);
}

void HostAndroidBridge::tick(float realDt) {
    // The first frame delivers what fell due while the program was closed.
    sinceCheck_ -= realDt;
    // With an empty schedule the countdown is not restarted and keeps falling. Once it is at or
    // below 0, the first tick after something is scheduled checks at once; after that, checks come
    // about a second of real time apart.
    if (sinceCheck_ > 0 || scheduled_.empty()) return;
    sinceCheck_ = 1;
    deliverDue();
}

JavaValue HostAndroidBridge::call(const JavaValue& object, const std::string& method,
                                  const std::vector<JavaValue>& args) {
    // Null when the value is an integer, a text or empty. The call is then recorded under the
    // class "null" and ends in the warning below.
    const JavaObject* o = std::get_if<JavaObject>(&object);
    std::string cls = o ? o->className : "null";
    calls_.push_back({"call", cls, method, args});
    Services::trace("android", "call", {{"object", describe(object)}, {"member", method}, {"args", argsJson(args)}});
    if (o && cls == kToast && method == "show") {
        auto it = toastData_.find(o->id);
        // A toast that makeText did not create here has no stored text, so showing it does
        // nothing.
        if (it == toastData_.end()) return {};
        showToast(it->second.first, it->second.second == 1 ? kLongSeconds : kShortSeconds);
        return {};
    }
    // Activity, context and intent share one id and differ only in class name, so getIntent also
    // works on the context.
    if (o && o->id == kActivityId && method == "getApplicationContext") return JavaObject{kActivityId, kContext};
    if (o && o->id == kActivityId && method == "getIntent") return JavaObject{kActivityId, kIntent};
    if (o && cls == kIntent) {
        // A missing or non-text key is looked up as an empty name, so args[0] is never read from
        // an empty list.
        const std::string key = !args.empty() && std::holds_alternative<std::string>(args[0]) ? std::get<std::string>(args[0]) : "";
        auto extra = extras_.find(key);
        // JavaValue has no boolean, so the answer is 1 or 0.
        if (method == "hasExtra") return extra != extras_.end() ? 1 : 0;
        if (method == "getStringExtra") return extra != extras_.end() ? JavaValue{extra->second} : JavaValue{};
        if (method == "removeExtra") {
            // The extra is gone for good: a later hasExtra gives 0 and getStringExtra an empty
            // value. Removing an absent key does nothing.
            if (extra != extras_.end()) extras_.erase(extra);
            return {};
        }
    }
    Log::warning("android bridge: unknown method " + cls + "." + method + " on " + describe(object));
    return {};
}

}  // namespace engine
