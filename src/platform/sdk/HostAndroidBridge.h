// The desktop's stand-in for the Android classes the game calls:
// - the player class's static "currentActivity" (one activity object);
// - "android.widget.Toast": static "LENGTH_SHORT" (0) and "LENGTH_LONG" (1),
//   "makeText(activity, text, duration)" returning a toast object, and "show()"
//   on it, which puts the text on screen through the toast handler;
// - the notification plug-in "com.example.abc.pushnoty2.PushUtil": "start" and
//   "startSpecial" (context, activity class, id, title, text, delay in seconds,
//   callback) schedule a notification, which shows as a toast "title: text"
//   when its delay has passed in real time; "CancelScheduledNotification"
//   (activity, id) drops one that has not shown; "clearAllNotification"
//   (context) forgets the shown ones;
// - the activity's "getApplicationContext" and "getIntent"; the intent's
//   "hasExtra", "getStringExtra" and "removeExtra" over the extras the app was
//   launched with (setLaunchExtra: a launch from a notification).
// Every call is recorded (class, member, arguments) so tests can read them.
// Anything else is recorded, logged as unknown and returns nothing.
#pragma once

#include <functional>
#include <map>

#include "platform/sdk/AndroidBridge.h"

namespace engine {

class HostAndroidBridge : public AndroidBridge {
public:
    static constexpr float kShortSeconds = 2.0f;
    static constexpr float kLongSeconds = 3.5f;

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

    struct Notification {
        int id = 0;
        std::string title, text, callback;
        bool special = false;
        float wait = 0;  // seconds until it shows
    };
    const std::vector<Notification>& scheduled() const { return scheduled_; }
    const std::vector<Notification>& shownNotifications() const { return shown_; }
    void setLaunchExtra(const std::string& key, const std::string& value) { extras_[key] = value; }
    void tick(float realDt) override;

private:
    JavaObject newObject(const std::string& cls);
    JavaValue plugin(const std::string& method, const std::vector<JavaValue>& args);
    void showToast(const std::string& text, float seconds);
    std::vector<Call> calls_;
    std::vector<Notification> scheduled_, shown_;
    std::map<std::string, std::string> extras_;
    std::vector<std::string> toasts_;
    std::map<int, std::pair<std::string, int>> toastData_;  // toast id -> (text, duration)
    int nextId_ = 2;
    std::function<void(const std::string&, float)> toastHandler_;
};

}  // namespace engine
