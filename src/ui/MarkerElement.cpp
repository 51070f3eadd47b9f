/*
 * Passes the record that AddMarker left in uiMarker back to RemoveMarker on disable; without a
 * Marker neither step does anything.
 */
#include "ui/MarkerElement.h"

#include "ui/Marker.h"

VT_REGISTER(MarkerElement, 0) {}

void MarkerElement::start() {
    if (Marker* m = Marker::instance.get()) m->AddMarker(*this, transform());
}

void MarkerElement::onDisable() {
    if (Marker* m = Marker::instance.get()) m->RemoveMarker(uiMarker);
}
