// On its first frame, replaces every notification scheduled earlier by one
// "special" notification.
#pragma once

#include "platform/Engine.h"

class NotificationControl : public engine::Behaviour {
    VT_COMPONENT(NotificationControl)
public:
    void start() override;
};
