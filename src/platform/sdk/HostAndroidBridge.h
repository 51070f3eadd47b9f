// The desktop's stand-in for the Android classes the game calls:
// - the player class's static "currentActivity" (one activity object);
// - "android.widget.Toast": static "LENGTH_SHORT" (0) and "LENGTH_LONG" (1),
//   "makeText(activity, text, duration)" returning a toast object, and "show()"
//   on it, which puts the text on screen through the toast handler;
// - the notification plug-in "com.example.abc.pushnoty2.PushUtil": "start" and
//   "startSpecial" (context, activity class, id, title, text, delay in hours,
//   callback) schedule a notification for the wall-clock time its delay ends;
//   "CancelScheduledNotification" (activity, id) drops one that has not been
//   delivered; "clearAllNotification" (context) forgets the delivered ones.
//   As on a device, a notification is delivered outside the game (see
//   Settings::deliver; always a log line and a trace record "notification"),
//   and the schedule outlives the process: it is kept in Settings::file, so a
//   notification that fell due while the program was closed is delivered at
//   the next start, before anything can cancel it;
// - the activity's "getApplicationContext" and "getIntent"; the intent's
//   "hasExtra", "getStringExtra" and "removeExtra" over the extras the app was
//   launched with (setLaunchExtra: a launch from a notification).
// Every call is recorded (class, member, arguments) so tests can read them.
// Anything else is recorded, logged as unknown and returns nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "platform/sdk/AndroidBridge.h"

namespace engine {

class HostAndroidBridge : public AndroidBridge {
public:
    static constexpr float kShortSeconds = 2.0f;
    static constexpr float kLongSeconds = 3.5f;
    // The plug-in's delay counts hours: a reminder to come back to the game.
    static constexpr int64_t kDelayUnitSeconds = 3600;

    struct Notification {
        int id = 0;
        std::string title, text, callback;
        bool special = false;
        int64_t due = 0;  // wall-clock time it is delivered, seconds since 1970
    };
    struct Settings {
        // Where the schedule is kept between runs ("" : in memory only).
        std::string file;
        // Where a due notification goes besides the log and the trace (the
        // desktop's notification service in a window run; none headless).
        std::function<void(const Notification&)> deliver;
        // The wall clock in seconds since 1970 (default: the system's).
        std::function<int64_t()> clock;
    };
    // The schedule file's text: {"scheduled": [{"id", "title", "text",
    // "callback", "special", "due"}, ...]}. parseSchedule is false with *error
    // "<label>: what is wrong" (the notification's place in the list named).
    static std::string scheduleText(const std::vector<Notification>& list);
    static bool parseSchedule(std::string_view text, const std::string& label, std::vector<Notification>& out,
                              std::string* error);
    HostAndroidBridge() : HostAndroidBridge(Settings{}) {}
    explicit HostAndroidBridge(Settings settings);

    struct Call {
        std::string kind;       // "getStatic", "callStatic", "call"
        std::string className;  // class of the static member or of the object
        std::string member;
        std::vector<JavaValue> args;
    };

    JavaValue getStatic(const std::string& className, const std::string& field) override;
    JavaValue callStatic(const std::string& className, const std::string& method,
                         const std::vector<JavaValue>& args) override;
    JavaValue call(const JavaValue& object, const std::string& method, const std::vector<JavaValue>& args) override;

    // Where shown toasts go (text, seconds); by default the engine's on-screen toast.
    void setToastHandler(std::function<void(const std::string&, float)> h) { toastHandler_ = std::move(h); }
    const std::vector<Call>& calls() const { return calls_; }
    const std::vector<std::string>& toastsShown() const { return toasts_; }

    const std::vector<Notification>& scheduled() const { return scheduled_; }
    const std::vector<Notification>& shownNotifications() const { return shown_; }
    void setLaunchExtra(const std::string& key, const std::string& value) { extras_[key] = value; }
    void tick(float realDt) override;
    // Delivers every scheduled notification whose time has come (done by
    // tick() about once a second and before each plug-in call).
    void deliverDue();

private:
    void load();
    void save() const;
    JavaObject newObject(const std::string& cls);
    JavaValue plugin(const std::string& method, const std::vector<JavaValue>& args);
    void showToast(const std::string& text, float seconds);
    std::vector<Call> calls_;
    std::vector<Notification> scheduled_, shown_;
    std::map<std::string, std::string> extras_;
    std::vector<std::string> toasts_;
    std::map<int, std::pair<std::string, int>> toastData_;  // toast id -> (text, duration)
    int nextId_ = 2;
    Settings settings_;
    float sinceCheck_ = 0;
    std::function<void(const std::string&, float)> toastHandler_;
};

}  // namespace engine
