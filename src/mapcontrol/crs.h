#pragma once

class OGRSpatialReference;

namespace mapcontrol::crs {

// The system given by an EPSG code, with x as easting (and longitude), y as northing (and
// latitude) whatever the authority's axis order. False when PROJ does not know the code.
bool fromEpsg(OGRSpatialReference &srs, int epsg);

// The same coordinate system, axis order aside.
bool same(const OGRSpatialReference &a, const OGRSpatialReference &b);

} // namespace mapcontrol::crs
