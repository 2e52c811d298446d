/*
 * Counts a raster's cells by value inside a map rectangle: `countCells` and `countAllCells` pick a
 * level (the raster itself or an overview) and a rectangle, and `countLevel` does the reading.
 * `countLevel` turns the rectangle into a window of cells and reads it through GDAL in strips of
 * rows. Byte data goes into a byte buffer tallied by `countBytes`; other types are read as doubles
 * and sorted one cell at a time. An alpha band, where there is one, drops cells that lie outside a
 * warped view's data. A failed read gives empty counts that keep only `cellArea` and
 * `approximate`.
 */
#include "cellcounts.h"
#include "gdalsupport.h"
#include "rasterinfo.h"
#include "rastersource.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace mapcontrol {

namespace {

// Rows read at a time: a few megabytes of buffer whatever the raster's size.
constexpr qint64 kStripCells = 1 << 22;

// Compares before converting, so values beyond int never reach the cast; NaN fails both tests and
// gives 0.
int clampedIndex(double v, int hi)
{
    return v >= hi ? hi : v > 0 ? int(v) : 0;
}

// Byte cells counted in four tables, so that runs of one value do not wait on one counter.
void countBytes(const quint8 *cells, qint64 n, std::array<qint64, 256> &into)
{
    // Cell i goes to table i % 4 in the main loop, so four equal neighbours raise four different
    // counters.
    std::array<std::array<quint32, 256>, 4> t{};
    qint64 i = 0;
    while (i < n) {
        // Flushed before a 32-bit counter could overflow.
        const qint64 end = std::min<qint64>(n, i + (qint64(1) << 30));
        // Four cells per step up to the chunk's end; the up to three left over go to table 0
        // below.
        for (; i + 4 <= end; i += 4) {
            ++t[0][cells[i]];
            ++t[1][cells[i + 1]];
            ++t[2][cells[i + 2]];
            ++t[3][cells[i + 3]];
        }
        for (; i < end; ++i)
            ++t[0][cells[i]];
        // Folds the four tables into `into` and zeroes them, so each chunk of at most 2^30 cells
        // starts its 32-bit counters from 0.
        for (int v = 0; v < 256; ++v) {
            into[size_t(v)] += qint64(t[0][size_t(v)]) + t[1][size_t(v)] + t[2][size_t(v)] + t[3][size_t(v)];
            t[0][size_t(v)] = t[1][size_t(v)] = t[2][size_t(v)] = t[3][size_t(v)] = 0;
        }
    }
}

CellCounts countLevel(const RasterSource &src, int level, const MapRect &area)
{
    CellCounts counts;
    const RasterSource::Level &lv = src.levels[size_t(level)];
    // The level's cell size in map units: a raster 1000 cells wide of 10 units, with an overview
    // 250 wide, gives cw = 40.
    const double cw = src.width * src.cellWidth / lv.width, ch = src.height * src.cellHeight / lv.height;
    counts.cellArea = cw * ch;
    counts.approximate = level > 0;
    // An empty or NaN-sized area returns zero counts, with the cell area still set.
    if (!(area.width > 0 && area.height > 0))
        return counts;

    // Cells whose centres lie in the area.
    const int c0 = clampedIndex(std::ceil((area.left - src.left) / cw - 0.5), lv.width);
    // With src.left 0 and cw 10, left 12 gives ceil(0.7) = 1 (centre 15 inside, 5 not) and right
    // 35 gives ceil(3.0) = 3 as the exclusive end, so centre 35 on the right edge stays out.
    const int c1 = clampedIndex(std::ceil((area.right() - src.left) / cw - 0.5), lv.width);
    // Rows are counted down from src.top, so the area's top gives the first row and its bottom the
    // exclusive end.
    const int r0 = clampedIndex(std::ceil((src.top - area.top) / ch - 0.5), lv.height);
    const int r1 = clampedIndex(std::ceil((src.top - area.bottom()) / ch - 0.5), lv.height);
    if (c0 >= c1 || r0 >= r1)
        return counts;
    const int w = c1 - c0;
    // Rows per read, so that w * strip stays near kStripCells: w = 10000 gives 419 rows; at least
    // 1, at most the whole window.
    const int strip = int(std::clamp<qint64>(kStripCells / w, 1, r1 - r0));

    // Held across every read below, so GDAL's messages from a failing read are caught here for the
    // whole count.
    GdalErrorTrap trap;
    GDALRasterBandH band = GDALGetRasterBand(src.dataset, 1);
    if (lv.overview >= 0)
        band = GDALGetOverview(band, lv.overview);
    if (!band)
        return counts;

    // A stretched legend: its classes' upper bounds, in order.
    std::vector<double> bounds;
    // Every class's upper bound but the last's, so the last class is open above.
    const bool byClass = src.info && src.info->legend == RasterInfo::Legend::Stretch && !src.info->classes.empty();
    if (byClass) {
        for (size_t i = 0; i + 1 < src.info->classes.size(); ++i)
            bounds.push_back(src.info->classes[i].high);
        counts.classes.assign(src.info->classes.size(), 0);
    }
    // upper_bound puts a value equal to a bound into the next class: bounds 10, 20 give 5 → 0, 10
    // → 1, 25 → 2, 100 → 2.
    const auto classOf = [&](double v) {
        return size_t(std::upper_bound(bounds.begin(), bounds.end(), v) - bounds.begin());
    };
    // Where a warped view has no data of its file: its alpha band is 0 there.
    GDALRasterBandH alphaBand = nullptr;
    // The alpha band is taken at the same overview as the data band, so both give the same window
    // cell for cell.
    if (src.alphaBand > 0) {
        alphaBand = GDALGetRasterBand(src.dataset, src.alphaBand);
        if (alphaBand && lv.overview >= 0)
            alphaBand = GDALGetOverview(alphaBand, lv.overview);
    }
    // Buffers of this count alone: a few megabytes (tens for wide types) not held after it.
    std::vector<quint8> alpha;
    // Reads the same window as the data, as bytes; with no alpha band every cell counts and this
    // succeeds.
    const auto readAlpha = [&](int r, int h) {
        if (!alphaBand)
            return true;
        alpha.resize(size_t(w) * size_t(h));
        return GDALRasterIO(alphaBand, GF_Read, c0, r, w, h, alpha.data(), w, h, GDT_Byte, 0, 0) == CE_None;
    };
    // Partial counts are dropped on a failed read, so a caller never sees half a window.
    const auto failed = [&] {
        CellCounts none;
        none.cellArea = counts.cellArea;
        none.approximate = counts.approximate;
        return none;
    };

    if (src.byteData) {
        std::vector<quint8> buffer;
        buffer.resize(size_t(w) * size_t(strip));
        for (int r = r0; r < r1; r += strip) {
            const int h = std::min(strip, r1 - r);
            if (GDALRasterIO(band, GF_Read, c0, r, w, h, buffer.data(), w, h, GDT_Byte, 0, 0) != CE_None ||
                !readAlpha(r, h))
                return failed();
            if (alphaBand) { // cells outside the data are left out of the tables
                qint64 n = 0;
                // Compacts in place: n never passes i, so each write lands on a cell already read.
                for (qint64 i = 0, end = qint64(w) * h; i < end; ++i) {
                    if (alpha[size_t(i)] != 0)
                        buffer[size_t(n++)] = buffer[size_t(i)];
                }
                countBytes(buffer.data(), n, counts.values);
            } else {
                countBytes(buffer.data(), qint64(w) * h, counts.values);
            }
        }
        const double nd = src.noData;
        if (src.hasNoData) {
            // A byte cell can only hold an integer 0 to 255, so any other nodata value matches
            // none and nothing is moved.
            if (nd >= 0 && nd <= 255 && nd == std::floor(nd)) {
                counts.noData = counts.values[size_t(nd)];
                counts.values[size_t(nd)] = 0;
            }
        }
        // Runs after nodata has been taken out, so nodata cells never join a class; `values` ends
        // up all zero.
        if (byClass) {
            for (int v = 0; v < 256; ++v) {
                counts.classes[classOf(v)] += counts.values[size_t(v)];
                counts.values[size_t(v)] = 0;
            }
        }
        return counts;
    }

    std::vector<double> buffer;
    buffer.resize(size_t(w) * size_t(strip));
    for (int r = r0; r < r1; r += strip) {
        const int h = std::min(strip, r1 - r);
        if (GDALRasterIO(band, GF_Read, c0, r, w, h, buffer.data(), w, h, GDT_Float64, 0, 0) != CE_None ||
            !readAlpha(r, h))
            return failed();
        for (qint64 i = 0, n = qint64(w) * h; i < n; ++i) {
            const double v = buffer[size_t(i)];
            if (alphaBand && alpha[size_t(i)] == 0)
                continue;
            // NaN counts as nodata even when the raster names no nodata value; the alpha test
            // above comes first, so masked cells count nowhere.
            if (std::isnan(v) || (src.hasNoData && v == src.noData))
                ++counts.noData;
            else if (byClass)
                ++counts.classes[classOf(v)];
            else if (v >= 0 && v <= 255 && v == std::floor(v))
                ++counts.values[size_t(v)];
            else
                ++counts.other;
        }
    }
    return counts;
}

} // namespace

qint64 CellCounts::total() const
{
    return std::accumulate(values.begin(), values.end(), qint64(0)) +
           std::accumulate(classes.begin(), classes.end(), qint64(0)) + noData + other;
}

CellCounts countCells(const RasterSource &source, const MapRect &area, double pixelSize, qint64 exactCells)
{
    int level = 0;
    // The area's overlap with the raster's extent in full-resolution cells: 3000 by 2000 cells
    // gives 6e6, above the default exactCells.
    const double inArea =
        std::max(0.0, std::min(area.right(), source.left + source.width * source.cellWidth) -
                          std::max(area.left, source.left)) /
        source.cellWidth *
        (std::max(0.0, std::min(area.top, source.top) -
                           std::max(area.bottom(), source.top - source.height * source.cellHeight)) /
         source.cellHeight);
    // Overviews are tried only past exactCells; the highest-numbered level whose cells are at most
    // pixelSize both ways wins, and with pixelSize 0 no level of positive cell size qualifies,
    // leaving level 0.
    for (int i = 1; i < int(source.levels.size()) && inArea > double(exactCells); ++i) {
        const RasterSource::Level &lv = source.levels[size_t(i)];
        const double cw = source.width * source.cellWidth / lv.width;
        const double ch = source.height * source.cellHeight / lv.height;
        if (cw <= pixelSize && ch <= pixelSize)
            level = i;
    }
    return countLevel(source, level, area);
}

CellCounts countAllCells(const RasterSource &source, qint64 maxCells)
{
    int level = int(source.levels.size()) - 1;
    // Scans from the last level down, keeping the lowest index whose cell count fits maxCells; if
    // none fits, the last level stays.
    for (int i = level; i >= 0; --i) {
        const RasterSource::Level &lv = source.levels[size_t(i)];
        if (qint64(lv.width) * lv.height <= maxCells)
            level = i;
    }
    const MapRect all{source.left, source.top, source.width * source.cellWidth,
                      source.height * source.cellHeight};
    return countLevel(source, level, all);
}

} // namespace mapcontrol
