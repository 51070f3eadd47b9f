/*
 * Registers the probe's methods by name, so handlers in widget data can call them.
 */
#include "WidgetProbe.h"

using testing_support::WidgetProbe;

VT_REGISTER(WidgetProbe, 0) {
    c.method("Ping", &WidgetProbe::Ping);
    c.method("Fire", &WidgetProbe::Fire);
    c.method("Stop", &WidgetProbe::Stop);
}
