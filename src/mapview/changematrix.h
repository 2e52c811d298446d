#pragma once

#include "maprect.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mapcontrol {
struct RasterSource;
}

// What two figures' class rasters say about each other: where and by how many hectares
// the classes of one turned into those of the other. No widgets here.
namespace changematrix {

// A figure's cells as legend classes, in the map's coordinate system: class index 0..n-1 in
// legend order per cell, row by row from the top; -1 for nodata and values no class names.
struct ClassGrid {
    int width = 0, height = 0;
    double left = 0, top = 0, cellWidth = 0, cellHeight = 0;
    int classCount = 0;
    std::vector<qint16> cells;
    bool approximate = false; // read coarser than the file's own cells
    // The same grid at every other cell of every other row (an overview), and so on down to
    // about a million cells; null for smaller grids.
    std::shared_ptr<const ClassGrid> coarser;

    mapcontrol::MapRect extent() const { return {left, top, width * cellWidth, height * cellHeight}; }
    double cellArea() const { return cellWidth * cellHeight; }
    // The class at a map point; -1 outside or unclassed.
    int classAt(double x, double y) const;
};

// Band 1 of a raster read into classes: `classOf` gives a value's class index or -1. Larger
// rasters are read at a coarser resolution (nearest cell) so that at most maxCells remain.
// An error text in German on failure.
ClassGrid readGrid(const mapcontrol::RasterSource &source, int classCount, const std::function<int(double)> &classOf,
                   QString *error, qint64 maxCells = 16'000'000);

// The cross-table of classes of A (rows) against classes of B (columns), in hectares.
struct Matrix {
    int rows = 0, cols = 0;
    std::vector<double> hectares; // rows * cols, row by row
    std::vector<double> rowSums, colSums;
    double total = 0.0;     // every cell with a class on both sides
    double unchanged = 0.0; // of those, the cells whose class stayed the same
    double leftOut = 0.0;   // cells in both figures with nodata or no class on one side at least
    bool approximate = false;

    double at(int row, int col) const { return hectares[size_t(row) * size_t(cols) + size_t(col)]; }
    double unchangedShare() const { return total > 0 ? unchanged / total : 0.0; }
};

// Adds the coarser levels of `grid` (ClassGrid::coarser) while a level has more than
// `minCells` cells; readGrid() does this for grids of more than four million cells.
void addCoarserLevels(ClassGrid &grid, qint64 minCells = 1'000'000);

// Which class of B is the same as each class of A (by legend text, else by position when
// both legends have as many classes and no text matches); -1 where B has none.
std::vector<int> sameClasses(const std::vector<QString> &a, const std::vector<QString> &b);

// Whether the figures can be compared; empty when they can, else the German reason naming
// both ("… und … überdecken sich nicht …").
QString overlapError(const ClassGrid &a, const ClassGrid &b, const QString &nameA, const QString &nameB);

// Both grids on one: the finer one (the smaller cell; A on a tie), each of its cells
// matched with the nearest cell of the other.
bool sameGrid(const ClassGrid &a, const ClassGrid &b);
bool aIsFiner(const ClassGrid &a, const ClassGrid &b);

// Cross-counts the cells of the finer grid whose centres lie in `area` (all when none) and in
// both figures. `same` as from sameClasses(). With `maxCells`, where the area holds more
// cells than that, the count takes the coarsest level that still has them (approximate).
Matrix crossTable(const ClassGrid &a, const ClassGrid &b, const std::vector<int> &same,
                  const std::optional<mapcontrol::MapRect> &area = std::nullopt, qint64 maxCells = 0);

// The change map: one code per cell of the finer grid, with a colour and a legend text per code.
struct ChangeMap {
    ClassGrid grid;         // its cells hold codes, -1 for nodata
    std::vector<QColor> colours; // by code
    std::vector<QString> texts;  // by code
    std::vector<int> legendOrder; // codes present, as the legend lists them
};

// Codes: 0 unchanged. Ordered classes (legend order, earlier = better): 1..3 "besser um n
// Klassen" (3: three and more), 12..14 "schlechter um n Klassen", 23 a change from or to a class off the scale
// (forest, settlement in an erosion legend). Unordered: 1 + row * cols + col per change pair.
constexpr int kUnchanged = 0;
constexpr int kMaxSteps = 11;
constexpr int kShades = 3; // steps told apart; more share the last
constexpr int kOffScale = 2 * kMaxSteps + 1;
// rankA, rankB: whether the classes lie on the legend's scale (rankable()).
int changeCode(int classA, int classB, int sameB, bool ordered, int colsB, bool rankA = true, bool rankB = true);
QColor changeColour(int code, bool ordered, int colsB);
QColor unchangedColour();

ChangeMap changeMap(const ClassGrid &a, const ClassGrid &b, const std::vector<int> &same, bool ordered,
                    const std::vector<QString> &textsA, const std::vector<QString> &textsB);

// One cell of the table picked out: code 1 where A's class is classA and B's is classB (-1:
// any class, for a row's or a column's sum), 0 for the other cells with data on both sides.
ChangeMap pairMap(const ClassGrid &a, const ClassGrid &b, int classA, int classB, const QColor &colour,
                  const QString &text);

// Whether legend texts read as ordered classes (ranges of numbers, low to high) rather than
// kinds (land use).
bool looksOrdered(const std::vector<QString> &texts);
// Whether one class text names a step of a scale ("2 bis 5 t/ha", "hoch").
bool rankable(const QString &text);

// The table as text: a header line with B's classes and "Summe", a line per class of A, the
// sums and the share unchanged; fields separated by `sep` (tab or ';'), German decimals.
QString tableText(const Matrix &m, const std::vector<QString> &textsA, const std::vector<QString> &textsB,
                  QChar sep);

} // namespace changematrix
