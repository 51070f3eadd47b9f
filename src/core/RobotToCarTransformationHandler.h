// On the robot-car transformation animation: its clips hide the robot's
// body parts once they have folded into the car (DisableRobot) and show them
// again as the car unfolds into the robot (EnableRobot), at the moments set
// in the animation data.
#pragma once

#include "platform/Engine.h"

class RobotToCarTransformationHandler : public engine::Behaviour {
    VT_COMPONENT(RobotToCarTransformationHandler)
public:
    engine::Ref<engine::GameObject> robotBody1;
    engine::Ref<engine::GameObject> robotBody2;

    void DisableRobot();
    void EnableRobot();
};
