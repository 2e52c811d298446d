#pragma once

#include <string>

class OGRSpatialReference;

namespace mapcontrol::crs {

// The system given by an EPSG code, with x as easting (and longitude), y as northing (and
// latitude) whatever the authority's axis order. False when PROJ does not know the code.
bool fromEpsg(OGRSpatialReference &srs, int epsg);

// The same coordinate system, axis order aside.
bool same(const OGRSpatialReference &a, const OGRSpatialReference &b);

// The system given by an EPSG code as ESRI's WKT, as a .prj file holds it; empty when PROJ
// does not know the code.
std::string esriWkt(int epsg);

} // namespace mapcontrol::crs
