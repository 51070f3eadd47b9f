// Local notifications through the device's notification plug-in (reached
// over the Android bridge). Remembers every identifier it schedules in the
// store so it can cancel them all later, also after a restart.
#pragma once

#include <string>

#include "platform/sdk/AndroidBridge.h"

class MyNotification {
public:
    static constexpr const char* kPluginClass = "com.example.abc.pushnoty2.PushUtil";

    static inline engine::JavaValue activity;
    static inline std::string pluginActivity;

    static void SendPush(const std::string& title, const std::string& des, int timeDelay, bool isSpecial,
                         const std::string& callBack);
    static void CancelAllScheduleNotification();
    static void CancelAllDisplayNotification();
    // The callback text of the notification that opened the app, once.
    static std::string GetNotificationCallback();

    // Forgets the plug-in set-up (tests start runs anew).
    static void resetRun();

private:
    static void setUp();
    static engine::JavaValue context();
};
