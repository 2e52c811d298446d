#pragma once

#include "maprect.h"

#include <QtGlobal>

#include <array>
#include <vector>

namespace mapcontrol {

struct RasterSource;

// Cells of a raster counted by value: what a class-area table needs. Values 0 to 255 are
// counted one by one; nodata and every other value (negative, larger, fractional) in sums.
// A raster of the user's own whose legend stretches its values is counted by those classes
// instead, whatever its data type: `classes` then holds a count per legend class (the first
// takes everything below the second, the last everything from its lower bound on) and
// `values` stays empty. Cells outside the data of a warped view are not counted at all.
struct CellCounts {
    std::array<qint64, 256> values{};
    std::vector<qint64> classes;
    qint64 noData = 0;
    qint64 other = 0;
    double cellArea = 0.0;    // square map units per counted cell
    bool approximate = false; // counted on a coarser overview, not on the raster's own cells

    qint64 total() const; // every cell counted, nodata included
    bool operator==(const CellCounts &) const = default;
};

// Counts the cells whose centres lie in `area` (left and top edges inside, right and bottom
// outside). Up to exactCells cells are counted on the raster itself; beyond that, with
// pixelSize > 0, on the coarsest overview whose cells are at most that many map units wide
// and high, so that the work follows the screen, not the file.
constexpr qint64 kExactCells = 4'000'000;
CellCounts countCells(const RasterSource &source, const MapRect &area, double pixelSize = 0.0,
                      qint64 exactCells = kExactCells);

// The whole raster: its own cells when there are at most maxCells of them, otherwise the
// finest overview that small (or the coarsest there is).
CellCounts countAllCells(const RasterSource &source, qint64 maxCells = 16'000'000);

} // namespace mapcontrol
