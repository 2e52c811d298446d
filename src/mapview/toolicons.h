#pragma once

#include <QIcon>

// The tool bar pictures of the map window, drawn by the program so they are crisp at any
// device pixel ratio.
namespace toolicons {

enum class Kind { Globe, Hand, Printer, ZoomIn, ZoomOut, FullExtent, StoreLayers, RecallLayers };

QIcon icon(Kind kind);

} // namespace toolicons
