/*
 * Builds OGR spatial references from EPSG codes with easting first, and compares two references
 * while disregarding axis order.
 */
#include "crs.h"

#include <ogr_spatialref.h>

namespace mapcontrol::crs {

bool fromEpsg(OGRSpatialReference &srs, int epsg)
{
    if (srs.importFromEPSG(epsg) != OGRERR_NONE)
        return false;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

bool same(const OGRSpatialReference &a, const OGRSpatialReference &b)
{
    // Two references that differ only in axis order or axis mapping compare equal.
    const char *const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                   "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    return a.IsSame(&b, options);
}

} // namespace mapcontrol::crs
