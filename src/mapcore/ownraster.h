#pragma once

#include <QString>

typedef void *GDALDatasetH;

namespace mapcontrol {

struct RasterSource;

// A raster of the user's own, any format GDAL reads (also /vsicurl/ URLs), for a map in the
// coordinate system EPSG `mapEpsg`.
struct OwnRasterOpen {
    GDALDatasetH file = nullptr; // the file itself
    GDALDatasetH view = nullptr; // what is drawn: the file, or a warped view of it in the map's system
    QString error;               // German, with GDAL's own text where it gave one
};

// A raster without a coordinate system but with coordinates is taken to be in the map's own.
OwnRasterOpen openOwnRaster(const QString &path, int mapEpsg);

// Colours for a raster of the user's own and what its map window tells about it: a colour
// table or category names become classes, continuous values a colour ramp stretched between
// a robust minimum and maximum (the 2nd and 98th percentile of a sample).
void styleOwnRaster(RasterSource &source, GDALDatasetH file);

} // namespace mapcontrol

namespace mapcontrol {

enum class FileKind { Unreadable, Raster, Vector };
// What a file of the user's own holds; for an unreadable one `error` says why in German,
// with GDAL's own text.
FileKind probeOwnFile(const QString &path, QString &error);

} // namespace mapcontrol
