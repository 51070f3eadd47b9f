/*
 * Cancels the stored notifications, then schedules one; in the opposite order the new identifier
 * would be cancelled along with the old ones.
 */
#include "services/NotificationControl.h"

#include "platform/Log.h"
#include "services/MyNotification.h"

using engine::Log;

VT_REGISTER(NotificationControl, 0) {}

void NotificationControl::start() {
    Log::debug("Check noti = 111");
    MyNotification::CancelAllScheduleNotification();
    Log::debug("Check noti = 222");
    MyNotification::SendPush("This is tittle1", "Day la mo ta cua noti", 5, true, "special noti");
    Log::debug("Check noti = 333");
    Log::debug("Check noti = 000");
}
