/*
 * Adds a MarkerElement to its own object when it starts.
 */
#include "ui/MapElement.h"

#include "ui/MarkerElement.h"

VT_REGISTER(MapElement, 0) {}

void MapElement::start() { gameObject().addComponent<MarkerElement>(); }
