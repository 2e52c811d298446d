#pragma once

#include <QString>

class FigureLoader;

namespace mapcontrol {
class MapControl;
}

namespace maptip {

// The map tooltip at map point (x, y): Gauss-Krüger coordinates in whole metres and, where
// the map's figure has a cell of one of the legend's classes there, that class (rich text).
QString text(const mapcontrol::MapControl &map, double x, double y, const FigureLoader &legend);

// Just the coordinates of the tooltip (rich text).
QString coordinates(double x, double y);

// Whole metres in groups of three: 3512345.4 -> "3 512 345" (with no-break spaces).
QString groupedMetres(double v);

} // namespace maptip
