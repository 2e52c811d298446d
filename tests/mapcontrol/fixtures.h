#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Small files written with GDAL/OGR for the map control tests.
namespace fixtures {

// A 4 x 4 paletted GeoTIFF, cells 10 m, top left at (1000, 2000): columns 0-1 hold 1 (green),
// columns 2-3 hold 2 (blue); cell (row 3, col 3) is nodata 0 and cell (row 3, col 0) is 3 (red).
QString writePalettedTiff(const QString &path);
// A Byte raster of any size, tiled and sparse: large on paper, tiny on disk.
QString writeSparseTiff(const QString &path, int width, int height);

struct Feature {
    const char *wkt;
    QByteArray name; // raw bytes of the attribute NAME
};
enum class Cpg { None, Utf8, Ansi1252, Cp1252 };

// Writes dir/name.shp (+ .shx, .dbf) with one string field NAME, bytes stored as given.
// Returns the path without extension.
QString writeShapefile(const QString &dir, const QString &name, const std::vector<Feature> &features,
                       Cpg cpg = Cpg::Utf8);

struct Place {
    double x = 0, y = 0;
    QByteArray name; // UTF-8, attribute NAME
    int rank = 0;    // attribute RANG
};

// Writes dir/name.shp (+ .shx, .dbf, .cpg) with points, a string field NAME and an integer
// field RANG. Returns the path without extension.
QString writePlaces(const QString &dir, const QString &name, const std::vector<Place> &places);

} // namespace fixtures
