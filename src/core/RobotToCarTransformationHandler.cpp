/*
 * Switches the two robot body objects off or on as a pair.
 */
#include "core/RobotToCarTransformationHandler.h"

using namespace engine;

VT_REGISTER(RobotToCarTransformationHandler, 0) {
    c.field("robotBody1", &RobotToCarTransformationHandler::robotBody1);
    c.field("robotBody2", &RobotToCarTransformationHandler::robotBody2);
    // The animation clips call these two by their registered names, so renaming one means changing
    // the animation data too.
    c.method("DisableRobot", &RobotToCarTransformationHandler::DisableRobot);
    c.method("EnableRobot", &RobotToCarTransformationHandler::EnableRobot);
}

void RobotToCarTransformationHandler::DisableRobot() {
    setActive(robotBody1, false);
    setActive(robotBody2, false);
}

void RobotToCarTransformationHandler::EnableRobot() {
    setActive(robotBody1, true);
    setActive(robotBody2, true);
}
