#pragma once

#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace mapcontrol {

// What a map window tells about a raster of the user's own: the file as it is (its driver,
// size, cells and coordinate system) and the classes its legend shows.
struct RasterInfo {
    // One legend class: a category (low == high) or a range of the stretch.
    struct LegendClass {
        QColor color;
        QString text;
        double low = 0, high = 0;
    };
    enum class Legend { None, Categories, Stretch };

    QString driver;   // "GTiff (GeoTIFF)"
    QString dataType; // "Byte", "Float32", ...
    int width = 0, height = 0, bands = 0;
    double cellWidth = 0, cellHeight = 0;
    bool geographic = false; // cells in degrees
    QString crs;             // "ETRS89 / UTM zone 32N (EPSG:25832)"; empty: none given
    bool warped = false;     // shown through a view in the map's coordinate system
    bool hasRange = false;
    double minValue = 0, maxValue = 0;
    bool rangeApproximate = false; // from a sample of the cells, not from all of them
    bool rgb = false;              // a colour picture: red, green and blue bands
    std::vector<std::pair<double, double>> bandRanges; // of a colour picture's bands, like the range
    bool hasNoData = false;
    double noData = 0;

    Legend legend = Legend::None;
    std::vector<LegendClass> classes;   // in legend order
    std::map<long long, QString> names; // every category name, by cell value
    // A stretch's colours, evenly from the first class's low to the last class's high; cells
    // between take the colour between (linear in each channel).
    std::vector<QColor> ramp;

    // Unnamed values make at most kMaxClasses classes; every named one has its class, up to
    // kMaxNamedClasses.
    static constexpr int kMaxClasses = 12;
    static constexpr int kMaxNamedClasses = 256;

    // The legend text of a cell value: its category name (or, unnamed, the value as the
    // legend lists it), or the stretch class it falls in.
    QString classOf(double value) const;
};

// Numbers for people: up to `digits` significant digits, German decimal comma, no exponent
// for the sizes maps have; beyond them (a float's nodata of -3.4e38) a power of ten,
// "−3,4·10³⁸".
QString formatNumber(double value, int digits = 6);

} // namespace mapcontrol
