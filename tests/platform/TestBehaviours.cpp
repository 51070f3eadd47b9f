/*
 * Registers the recording behaviours with the engine, so that tests can call their listed methods
 * by name, and owns the one event list they all append to. EarlyRecorder names Recorder as its
 * base instead of listing members again.
 */
#include "platform/TestBehaviours.h"

namespace testing_support {
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}
}  // namespace testing_support

using testing_support::EarlyRecorder;
using testing_support::Quiet;
using testing_support::Recorder;

VT_REGISTER(Recorder, 0) {
    c.field("label", &Recorder::label);
    c.field("counter", &Recorder::counter);
    c.field("link", &Recorder::link);
    c.field("peer", &Recorder::peer);
    c.field("points", &Recorder::points);
    c.field("speed", &Recorder::speed);
    c.method("Ping", &Recorder::Ping);
    c.method("Add", &Recorder::Add);
}
VT_REGISTER(EarlyRecorder, -10) { c.base<Recorder>(); }
VT_REGISTER(Quiet, 0) {
    c.field("label", &Quiet::label);
    c.method("Ping", &Quiet::Ping);
}
