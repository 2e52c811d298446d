#pragma once

#include "maprenderer.h"
#include "options.h"

namespace render {

// Opens the layers of the command line into the map, bottom first; a layer that cannot be
// opened ends the program with a message that says why.
void openLayers(mapcontrol::MapRenderer &map, const Options &o);

} // namespace render
