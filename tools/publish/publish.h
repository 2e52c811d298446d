#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

// What a map server needs to know of the book's data folder: the figures with their legend
// classes and captions, and the orientation layers with the styles the map windows give them.
namespace publish {

struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool isEmpty() const { return !(maxX > minX && maxY > minY); }
    void unite(const Box &o);
};

struct LegendClass {
    int value = 0; // the cell value, the legend entry's index
    QColor color;
    QString text;
};

struct Figure {
    QString reference; // "525"
    QString file;      // relative to the published data folder: "tifs/abb525.tif"
    QString caption;   // the info text's first line, or "Abb. 525"
    std::vector<LegendClass> classes;
    Box extent;
};

struct Overlay {
    enum class Kind { Polygon, Line, Point };
    QString name;  // the layer's base name in the map windows: "wld", "ort1"
    QString title; // as the page "Orientierung" names it
    QString file;  // relative to the published data folder: "shapes/wld.shp"
    Kind kind = Kind::Line;
    QColor color;
    int size = 1;
    QString labelField;
    // The place names switch by the width of the view, like a map window's: up to half the
    // region's width the places in detail, above it the municipalities.
    double minGeoWidth = 0, maxGeoWidth = 0;
};

struct Catalogue {
    std::vector<Figure> figures;
    std::vector<Overlay> overlays;
    Box region; // the union of the figures' extents (EPSG:31467)
};

// The data folder's figures (data/tifs/abb*.tif with a legend) and orientation layers. What
// cannot be published (a figure without a legend, a damaged raster) is left out and said in
// problems.
Catalogue collect(const QString &dataDir, QStringList *problems);

// Copies the figures and orientation layers into out/data under the names the mapfile uses
// and a font for the labels into out/fonts. Returns false with a message on the first failure.
bool copyData(const Catalogue &c, const QString &dataDir, const QString &outDir, QString *error);

} // namespace publish
