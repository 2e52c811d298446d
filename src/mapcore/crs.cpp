/*
 * Thin wrappers over GDAL's OGRSpatialReference: build a system from an EPSG code, compare two
 * systems, export one as ESRI WKT.
 */
#include "crs.h"

#include <ogr_spatialref.h>

namespace mapcontrol::crs {

bool fromEpsg(OGRSpatialReference &srs, int epsg)
{
    if (srs.importFromEPSG(epsg) != OGRERR_NONE)
        return false;
    // Keeps x before y for geographic systems too, where the EPSG definition puts latitude first.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

bool same(const OGRSpatialReference &a, const OGRSpatialReference &b)
{
    // The comparison ignores each object's data-axis mapping and a geographic system's axis order.
    const char *const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                   "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    return a.IsSame(&b, options);
}

std::string esriWkt(int epsg)
{
    OGRSpatialReference srs;
    if (srs.importFromEPSG(epsg) != OGRERR_NONE)
        return {};
    const char *options[] = {"FORMAT=WKT1_ESRI", nullptr};
    char *wkt = nullptr;
    // The string GDAL allocated is freed on the failure path as well as after it is copied.
    if (srs.exportToWkt(&wkt, options) != OGRERR_NONE || !wkt) {
        CPLFree(wkt);
        return {};
    }
    std::string out(wkt);
    CPLFree(wkt);
    return out;
}

} // namespace mapcontrol::crs
