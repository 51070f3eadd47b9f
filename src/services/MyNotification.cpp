/*
 * Schedules and cancels device notifications by calling static methods of a Java plug-in. The
 * activity and the plug-in class name are fetched once by setUp and shared by the sending and
 * cancelling calls, which therefore run it first. Identifiers pass through NotificationData, so a
 * cancel works from the stored list and not from memory.
 */
#include "services/MyNotification.h"

#include "platform/Random.h"
#include "platform/sdk/Services.h"
#include "services/NotificationData.h"

using namespace engine;

void MyNotification::resetRun() {
    activity = {};
    pluginActivity.clear();
}

// An activity still holding monostate means that set-up has not happened, so the lookup is
// repeated only until it yields a value or after resetRun.
void MyNotification::setUp() {
    if (!std::holds_alternative<std::monostate>(activity)) return;
    activity = Services::android().getStatic(AndroidBridge::playerClass(), "currentActivity");
    pluginActivity = kPluginClass;
}

// Needs setUp to have run, since it calls through the cached activity.
JavaValue MyNotification::context() { return Services::android().call(activity, "getApplicationContext", {}); }

void MyNotification::SendPush(const std::string& title, const std::string& des, int timeDelay, bool isSpecial,
                              const std::string& callBack) {
    // 0 .. 2147483646: the largest 32-bit value is left out.
    const int id = Random::range(0, 2147483647);
    NotificationData data = NotificationData::GetInstance();
    data.notificationID.push_back(id);
    data.SaveInstance();  // remembered before the plug-in is asked
    setUp();
    // isSpecial changes only the Java method that is called; both take the same arguments, whose
    // order and types must match the plug-in's signature.
    Services::android().callStatic(pluginActivity, isSpecial ? "startSpecial" : "start",
                                   {context(), AndroidBridge::playerClass(), id, title, des, timeDelay,
                                    callBack});
}

void MyNotification::CancelAllScheduleNotification() {
    NotificationData data = NotificationData::GetInstance();
    setUp();
    // Cancelling goes by identifier, so the list may be emptied and saved only after this loop. An
    // empty list makes no plug-in call.
    for (int id : data.notificationID) Services::android().callStatic(pluginActivity, "CancelScheduledNotification", {activity, id});
    data.notificationID.clear();
    data.SaveInstance();
}

// Leaves the stored identifiers alone, so scheduled notifications can still be cancelled
// afterwards.
void MyNotification::CancelAllDisplayNotification() {
    setUp();
    Services::android().callStatic(pluginActivity, "clearAllNotification", {context()});
}

std::string MyNotification::GetNotificationCallback() {
    AndroidBridge& a = Services::android();
    JavaValue current = a.getStatic(AndroidBridge::playerClass(), "currentActivity");
    JavaValue intent = a.call(current, "getIntent", {});
    JavaValue has = a.call(intent, "hasExtra", {std::string("call_back")});
    // The bridge's boolean is read as an int here; 0 or a value of another kind counts as no
    // callback.
    if (!std::holds_alternative<int>(has) || std::get<int>(has) == 0) return "";
    JavaValue text = a.call(intent, "getStringExtra", {std::string("call_back")});
    // Removed after the text is read, so a second call on the same intent finds no extra and
    // returns an empty string.
    a.call(intent, "removeExtra", {std::string("call_back")});
    return std::holds_alternative<std::string>(text) ? std::get<std::string>(text) : "";
}
